'use strict';
// The page: takes the photos dropped or picked, has Workers take them apart
// (worker.js), shows a card of each as the gallery does, and hands out the
// outputs one by one, as one .zip, or written into a folder. Every output is
// named as the program names it (STEM_p.jpg, STEM.txt, STEM_s.jpg,
// STEM_t.rgb, STEM.wav), in the photo's own folder path.
/* global LumquistZip */
(function () {
  var $ = function (id) { return document.getElementById(id); };
  var grid = $('grid');
  var progress = $('progress');
  var statusLine = $('status');
  var savedLine = $('saved');
  var saveZip = $('save-zip');
  var saveFolder = $('save-folder');

  var photos = [];        // in the grid's order
  var byPath = new Map(); // path -> photo: a file dropped twice is taken once
  var waiting = [];       // photos not yet sent to a Worker
  var rendered = [];      // photos done whose cards are not yet drawn
  var passedOver = 0;     // files of a folder that are not photos
  var doubles = 0;
  var urls = [];
  var workers = [];
  var drawing = false;

  // ---- Workers ------------------------------------------------------------

  // The self-contained page carries the Worker's script in a script element
  // of its own type, never run on the page; the served one has worker.js.
  function workerUrl() {
    var inline = $('lumquist-worker');
    if (!inline) return 'worker.js';
    return URL.createObjectURL(new Blob([inline.textContent], { type: 'text/javascript' }));
  }

  var JOBS_PER_WORKER = 2;
  function startWorkers() {
    var count = Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 1));
    var url = workerUrl();
    for (var i = 0; i < count; i++) {
      var w = new Worker(url);
      w.busy = 0;
      w.onmessage = onResult;
      w.onerror = function (event) {
        event.preventDefault();
        statusLine.textContent = 'The photo reader stopped: ' + (event.message || 'unknown error') + '. Reload the page to go on.';
      };
      workers.push(w);
    }
  }

  function feed() {
    workers.forEach(function (w) {
      while (w.busy < JOBS_PER_WORKER && waiting.length) {
        var photo = waiting.shift();
        photo.worker = w;
        w.busy += 1;
        w.postMessage({ id: photo.id, file: photo.file, path: photo.path });
      }
    });
  }

  function onResult(event) {
    var r = event.data;
    var photo = photos[r.id];
    // A Worker's answer reaches only the photo it was given (not one of a
    // drop after "Start again").
    if (!photo || photo.result || photo.worker !== event.target) return;
    photo.worker.busy -= 1;
    photo.file = null;
    photo.result = r;
    rendered.push(photo);
    feed();
    schedule();
  }

  // ---- Taking files in ------------------------------------------------------

  function stemOf(name) {
    var dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.slice(0, dot);
  }

  function isPhotoName(name) { return /\.jpe?g$/i.test(name); }

  // Byte-wise order of the UTF-8 names, as the program walks a folder.
  // (UTF-16 order differs from it only where a character above U+FFFF meets
  // one from U+E000 to U+FFFF; the key maps the latter above the surrogates.)
  function sortKey(path) {
    return path.replace(/[\ue000-\uffff]/g, function (c) { return '\uffff' + c; });
  }
  function byCodePoints(a, b) { return a.key < b.key ? -1 : a.key > b.key ? 1 : 0; }

  // items: [{ file, path, fromFolder }]. A folder's files that are not
  // *.jpg or *.jpeg are passed over, as the program's walk does; a file
  // chosen by itself is taken whatever its name.
  function take(items) {
    var fresh = [];
    items.forEach(function (item) {
      if (item.fromFolder && !isPhotoName(item.file.name)) {
        passedOver += 1;
        return;
      }
      if (byPath.has(item.path)) {
        doubles += 1;
        return;
      }
      var slash = item.path.lastIndexOf('/');
      var photo = {
        path: item.path,
        folder: slash < 0 ? '' : item.path.slice(0, slash + 1),
        name: item.path.slice(slash + 1),
        file: item.file,
      };
      photo.stem = stemOf(photo.name);
      photo.key = sortKey(photo.path);
      byPath.set(photo.path, photo);
      fresh.push(photo);
    });
    fresh.sort(byCodePoints);
    var cards = document.createDocumentFragment();
    fresh.forEach(function (photo) {
      photo.id = photos.length;
      photos.push(photo);
      photo.card = waitingCard(photo);
      cards.appendChild(photo.card);
      waiting.push(photo);
    });
    grid.appendChild(cards);
    $('work').hidden = false;
    if (!workers.length) startWorkers();
    feed();
    showProgress();
  }

  function fromInput(input) {
    var items = Array.prototype.map.call(input.files, function (file) {
      var path = file.webkitRelativePath || file.name;
      return { file: file, path: path, fromFolder: !!file.webkitRelativePath };
    });
    input.value = '';
    take(items);
  }

  // A dropped folder, entry by entry (the old entries API: every browser
  // that drops folders has it).
  function walkEntry(entry, path, out) {
    if (entry.isFile) {
      return new Promise(function (resolve) {
        entry.file(function (file) { out.push({ file: file, path: path, fromFolder: path.indexOf('/') >= 0 }); resolve(); },
                   function () { resolve(); });
      });
    }
    if (!entry.isDirectory) return Promise.resolve();
    var reader = entry.createReader();
    return new Promise(function (resolve) {
      var children = [];
      (function more() {
        reader.readEntries(function (got) {
          if (!got.length) {
            Promise.all(children.map(function (c) { return walkEntry(c, path + '/' + c.name, out); })).then(resolve);
            return;
          }
          children.push.apply(children, got);
          more();
        }, function () { resolve(); });
      })();
    });
  }

  function walkHandle(dir, path, out) {
    var pending = [];
    var iterator = dir.values();
    return (function next() {
      return iterator.next().then(function (step) {
        if (step.done) return Promise.all(pending);
        var h = step.value;
        var at = path + '/' + h.name;
        if (h.kind === 'file') {
          pending.push(h.getFile().then(function (file) { out.push({ file: file, path: at, fromFolder: true }); }));
        } else {
          pending.push(walkHandle(h, at, out));
        }
        return next();
      });
    })();
  }

  $('pick-files').addEventListener('change', function () { fromInput(this); });
  $('pick-folder-input').addEventListener('change', function () { fromInput(this); });
  $('pick-folder').addEventListener('click', function () {
    if (!window.showDirectoryPicker) {
      $('pick-folder-input').click();
      return;
    }
    window.showDirectoryPicker({ id: 'lumquist-in', mode: 'read' }).then(function (dir) {
      statusLine.textContent = 'Reading the folder ' + dir.name + '…';
      $('work').hidden = false;
      var out = [];
      return walkHandle(dir, dir.name, out).then(function () { take(out); });
    }).catch(function (error) {
      if (error.name !== 'AbortError') statusLine.textContent = 'The folder could not be read: ' + error.message;
    });
  });

  var dragDepth = 0;
  document.addEventListener('dragenter', function (e) {
    if (!e.dataTransfer || Array.prototype.indexOf.call(e.dataTransfer.types, 'Files') < 0) return;
    dragDepth += 1;
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', function () {
    dragDepth = Math.max(0, dragDepth - 1);
    if (!dragDepth) document.body.classList.remove('dragging');
  });
  document.addEventListener('dragover', function (e) { e.preventDefault(); });
  document.addEventListener('drop', function (e) {
    e.preventDefault();
    dragDepth = 0;
    document.body.classList.remove('dragging');
    // What was dropped must be asked for while the drop lasts; it is read after.
    // A handle (File System Access) where offered: a page opened from disk
    // cannot read a dropped folder through the older entries.
    var dropped = Array.prototype.map.call(e.dataTransfer.items || [], function (item) {
      if (item.kind !== 'file') return null;
      return {
        handle: item.getAsFileSystemHandle ? item.getAsFileSystemHandle().catch(function () { return null; }) : Promise.resolve(null),
        entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null,
        file: item.getAsFile(),
      };
    }).filter(Boolean);
    var out = [];
    var unread = [];
    Promise.all(dropped.map(function (d) {
      return d.handle.then(function (h) {
        if (h && h.kind === 'directory') return walkHandle(h, h.name, out);
        if (h) return h.getFile().then(function (file) { out.push({ file: file, path: file.name, fromFolder: false }); });
        if (d.entry && d.entry.isDirectory) {
          var before = out.length;
          return walkEntry(d.entry, d.entry.name, out).then(function () { if (out.length === before) unread.push(d.entry.name); });
        }
        if (d.file) out.push({ file: d.file, path: d.file.name, fromFolder: false });
      }).catch(function () { unread.push(d.entry ? d.entry.name : '?'); });
    })).then(function () {
      if (out.length) take(out);
      if (unread.length) {
        $('work').hidden = false;
        statusLine.textContent = 'The folder ' + unread.join(', ') + ' could not be read as dropped; “Choose a folder…” can read it.';
      }
    });
  });

  // ---- Cards ---------------------------------------------------------------

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function waitingCard(photo) {
    var li = el('li', 'card waiting');
    var frame = el('div', 'frame');
    frame.appendChild(el('span', '', 'Waiting…'));
    li.appendChild(frame);
    li.appendChild(info(photo));
    return li;
  }

  function info(photo) {
    var box = el('div', 'info');
    box.appendChild(el('h2', 'name', photo.name));
    if (photo.folder) box.appendChild(el('p', 'folder', photo.folder));
    return box;
  }

  function url(blob) {
    var u = URL.createObjectURL(blob);
    urls.push(u);
    return u;
  }

  var MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  // "27 Jan 1999, 12:13:14" for "1999-01-27T12:13:14", as the gallery writes it.
  function readableTime(iso) {
    var m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}:\d{2}:\d{2})$/.exec(iso);
    if (!m || +m[2] < 1 || +m[2] > 12) return iso;
    return (+m[3]) + ' ' + MONTHS[+m[2] - 1] + ' ' + m[1] + ', ' + m[4];
  }

  // One decimal at most, as the gallery writes a setting: 5.6, 11, 2.5.
  function short(value) {
    var tenths = Math.round(Math.abs(value) * 10 + 1e-9);
    return (value < 0 ? '-' : '') + Math.floor(tenths / 10) + (tenths % 10 ? '.' + (tenths % 10) : '');
  }
  function shutter(seconds) {
    if (!seconds) return '0 s';
    if (seconds >= 1) return short(seconds) + ' s';
    return '1/' + Math.round(1 / seconds) + ' s';
  }

  // The gallery's settings, from the JSON report.
  function settings(r) {
    return [
      ['Shutter speed', shutter(r.shutterSpeed)],
      ['Aperture', 'f/' + short(r.fNumber)],
      ['Focal length', short(r.zoomPosition) + ' mm'],
      ['Focus distance', short(r.focusDistance) + ' m'],
      ['Exposure comp.', (r.exposureComp > 0 ? '+' : '') + short(r.exposureComp) + ' EV'],
      ['Exposure mode', 'code ' + r.exposureMode],
      ['Strobe mode', 'code ' + r.strobeMode],
      ['White balance', 'code ' + r.whiteBalanceMode],
      ['Image size', r.imageWidth + ' × ' + r.imageHeight],
    ];
  }

  function finishedCard(photo) {
    var r = photo.result;
    var li;
    if (r.code !== 0) {
      li = el('li', 'card failed');
      var bad = el('div', 'frame');
      bad.appendChild(el('span', '', 'Could not be taken apart'));
      li.appendChild(bad);
      var box = info(photo);
      box.appendChild(el('p', 'reason', r.message));
      li.appendChild(box);
      return li;
    }
    li = el('li', 'card');
    var frame = el('div', 'frame');
    var nail = r.outputs.filter(function (o) { return o.suffix === '_s.jpg'; })[0];
    var picture = nail ? nail.blob : r.preview;
    if (picture) {
      var img = el('img');
      img.blob = picture;
      img.alt = (nail ? 'Screen nail of ' : 'Thumbnail of ') + photo.name;
      img.decoding = 'async';
      img.loading = 'lazy';
      frame.appendChild(img);
    } else {
      frame.appendChild(el('span', '', 'No preview'));
    }
    li.appendChild(frame);
    var infoBox = info(photo);
    var l = r.listing || {};
    if (l.captured || r.report) {
      var when = el('p', 'when');
      if (l.captured) {
        var t = el('time', '', readableTime(l.captured));
        t.dateTime = l.captured;
        when.appendChild(t);
      }
      if (r.report) {
        var camera = el('span', 'time', 'camera ' + r.report.date + ' ' + r.report.time);
        camera.title = "The camera's own date and time";
        when.appendChild(camera);
      }
      infoBox.appendChild(when);
    }
    if (r.report) {
      var v = r.report.vendorName || '', m = r.report.productName || '';
      infoBox.appendChild(el('p', 'camera', v + (v && m ? ' · ' : '') + m));
      var dl = el('dl', 'settings');
      settings(r.report).forEach(function (s) {
        dl.appendChild(el('dt', '', s[0]));
        dl.appendChild(el('dd', '', s[1]));
      });
      infoBox.appendChild(dl);
    } else {
      infoBox.appendChild(el('p', 'camera', 'The image-info record could not be read.'));
    }
    r.failures.forEach(function (f) {
      infoBox.appendChild(el('p', 'note', 'No ' + f.label.toLowerCase() + ': ' + f.message));
    });
    var sound = r.outputs.filter(function (o) { return o.suffix === '.wav'; })[0];
    if (sound) {
      var box2 = el('div', 'sound');
      box2.appendChild(el('span', '', 'Sound note'));
      var audio = el('audio');
      audio.controls = true;
      audio.preload = 'metadata';
      audio.blob = sound.blob;
      box2.appendChild(audio);
      infoBox.appendChild(box2);
    }
    var links = el('p', 'links');
    r.outputs.forEach(function (o) {
      var a = el('a', '', o.label);
      // Its address made when it is followed: thousands made at once would
      // hold the page's thread.
      a.href = '#';
      a.blob = o.blob;
      a.addEventListener('click', linkBlob);
      a.download = photo.stem + o.suffix;
      a.title = photo.stem + o.suffix + ' (' + size(o.size) + ')';
      links.appendChild(a);
    });
    infoBox.appendChild(links);
    li.appendChild(infoBox);
    if (picture || sound) nearby.observe(li);
    return li;
  }

  function linkBlob() {
    if (this.blob) {
      this.href = url(this.blob);
      this.blob = null;
    }
  }

  // A card's picture and sound get their addresses as it comes near the
  // screen, for the same reason.
  var nearby = new IntersectionObserver(function (seen) {
    seen.forEach(function (entry) {
      if (!entry.isIntersecting) return;
      nearby.unobserve(entry.target);
      entry.target.querySelectorAll('img, audio').forEach(function (media) {
        if (media.blob) media.src = url(media.blob);
        media.blob = null;
      });
    });
  }, { rootMargin: '800px 0px' });

  // Cards are drawn a few at a time, once a frame and for a few
  // milliseconds at most, so that a drop of thousands never holds the page
  // still.
  function schedule() {
    if (drawing) return;
    drawing = true;
    requestAnimationFrame(draw);
  }
  function draw() {
    drawing = false;
    var until = performance.now() + 8;
    while (rendered.length && performance.now() < until) {
      var photo = rendered.shift();
      var card = finishedCard(photo);
      grid.replaceChild(card, photo.card);
      photo.card = card;
    }
    showProgress();
    if (rendered.length) schedule();
  }

  // ---- Progress ------------------------------------------------------------

  function count(n, one, many) { return n.toLocaleString('en') + ' ' + (n === 1 ? one : many); }
  function size(bytes) {
    if (bytes < 1024) return bytes + ' bytes';
    if (bytes < 1024 * 1024) return (bytes / 1024).toFixed(0) + ' KB';
    if (bytes < 1024 * 1024 * 1024) return (bytes / 1048576).toFixed(1) + ' MB';
    return (bytes / 1073741824).toFixed(2) + ' GB';
  }

  // Every output in the grid's order; an output named as an earlier one
  // (a.jpg and a.jpeg in one folder) is left out, as the program skips it
  // as existing.
  var clashes = 0;
  function entries() {
    var list = [];
    var names = new Set();
    clashes = 0;
    photos.forEach(function (photo) {
      if (!photo.result) return;
      photo.result.outputs.forEach(function (o) {
        var name = photo.folder + photo.stem + o.suffix;
        if (names.has(name)) {
          clashes += 1;
          return;
        }
        names.add(name);
        list.push({ name: photo.folder + photo.stem + o.suffix, suffix: o.suffix, size: o.size, crc: o.crc, data: o.blob });
      });
    });
    return list;
  }

  function showProgress() {
    var total = photos.length;
    var drawn = total - waiting.length - rendered.length - inFlight();
    progress.max = Math.max(1, total);
    progress.value = drawn;
    var busy = drawn < total;
    var failed = photos.filter(function (p) { return p.result && p.result.code !== 0 && !p.card.classList.contains('waiting'); }).length;
    var text = busy
      ? 'Taking apart ' + drawn.toLocaleString('en') + ' of ' + count(total, 'photo', 'photos') + '…'
      : count(total - failed, 'photo', 'photos') + ' taken apart' + (failed ? ', ' + count(failed, 'file', 'files') + ' could not be' : '');
    if (!busy) {
      var list = entries();
      var bytes = list.reduce(function (s, e) { return s + e.size; }, 0);
      text += '. ' + count(list.length, 'file', 'files') + ' to save, ' + size(bytes) + '.';
      if (clashes) text += ' ' + count(clashes, 'output', 'outputs') + ' named as an earlier photo’s left out.';
    }
    if (passedOver) text += ' ' + count(passedOver, 'file', 'files') + ' of the folders passed over: not named *.jpg or *.jpeg.';
    if (doubles) text += ' ' + count(doubles, 'file', 'files') + ' already on the page left out.';
    statusLine.textContent = text;
    saveZip.disabled = busy || !total;
    saveFolder.disabled = busy || !total;
    document.body.classList.toggle('busy', busy);
  }

  function inFlight() { return workers.reduce(function (s, w) { return s + w.busy; }, 0); }

  // ---- Saving --------------------------------------------------------------

  function zipName() {
    var tops = new Set(photos.map(function (p) { return p.folder.split('/')[0]; }));
    var top = tops.size === 1 ? Array.from(tops)[0] : '';
    return (top || 'photos') + '-lumquist';
  }

  // A zip of more than about 512 MiB cannot be saved from a tab in
  // Chromium (its download is cancelled), so a large drop is saved as
  // several zips of whole photos, each offered as a link of its own: one
  // click each, which no browser holds back as a burst of downloads.
  var ZIP_PART = 500 * 1000 * 1000;
  function zipParts(list) {
    var parts = [[]], bytes = 0, last = null;
    list.forEach(function (e) {
      var photo = e.name.slice(0, e.name.length - e.suffix.length);
      if (photo !== last && bytes > 0 && bytes + e.size > ZIP_PART) {
        parts.push([]);
        bytes = 0;
      }
      parts[parts.length - 1].push(e);
      bytes += e.size;
      last = photo;
    });
    return parts;
  }

  function zipLink(part, name) {
    var blob = LumquistZip.zipBlob(part, new Date());
    var a = el('a', '', name);
    a.href = url(blob);
    a.download = name;
    return { a: a, blob: blob };
  }

  saveZip.addEventListener('click', function () {
    var list = entries();
    var parts = zipParts(list);
    var base = zipName();
    if (parts.length === 1) {
      var one = zipLink(list, base + '.zip');
      document.body.appendChild(one.a);
      one.a.click();
      one.a.remove();
      savedLine.textContent = 'Saving ' + one.a.download + ': ' + count(list.length, 'file', 'files') + ', ' + size(one.blob.size) + '.';
      return;
    }
    savedLine.textContent = 'Too much for one zip: save each of these ' + parts.length + ' parts (each holds whole photos, in their folders). ';
    var ul = el('ul', 'parts');
    parts.forEach(function (part, i) {
      var made = zipLink(part, base + '-' + (i + 1) + '-of-' + parts.length + '.zip');
      var li = el('li');
      li.appendChild(made.a);
      li.appendChild(document.createTextNode(' (' + count(part.length, 'file', 'files') + ', ' + size(made.blob.size) + ')'));
      ul.appendChild(li);
    });
    savedLine.appendChild(ul);
  });

  // Into a folder the user chooses (where the browser offers it): each file
  // written whole by the browser's own temporary-then-rename, and a file
  // already there left alone, as the program does without -w.
  if (window.showDirectoryPicker) saveFolder.hidden = false;
  saveFolder.addEventListener('click', function () {
    window.showDirectoryPicker({ id: 'lumquist-out', mode: 'readwrite' }).then(function (root) {
      var list = entries();
      var written = 0, kept = [], failed = [];
      savedLine.textContent = 'Writing into ' + root.name + '…';
      // Each folder's handle asked for once; a few files written at a time.
      var folders = new Map([['', Promise.resolve(root)]]);
      function folder(path) {
        if (!folders.has(path)) {
          var cut = path.lastIndexOf('/', path.length - 2);
          var parent = path.slice(0, cut + 1);
          var name = path.slice(cut + 1, -1);
          folders.set(path, folder(parent).then(function (d) { return d.getDirectoryHandle(name, { create: true }); }));
        }
        return folders.get(path);
      }
      function write(e) {
        var cut = e.name.lastIndexOf('/');
        var name = e.name.slice(cut + 1);
        return folder(e.name.slice(0, cut + 1)).then(function (d) {
          return d.getFileHandle(name).then(function () { kept.push(e.name); }, function (error) {
            if (error.name !== 'NotFoundError') throw error;
            return d.getFileHandle(name, { create: true }).then(function (h) { return h.createWritable(); })
              .then(function (w) { return w.write(e.data).then(function () { return w.close(); }); })
              .then(function () { written += 1; });
          });
        }).catch(function (error) { failed.push(e.name + ': ' + error.message); }).then(function () {
          var n = written + kept.length + failed.length;
          if (n % 50 === 0) savedLine.textContent = 'Writing into ' + root.name + ': ' + n + ' of ' + list.length + '…';
        });
      }
      var next = 0;
      function lane() {
        if (next >= list.length) return Promise.resolve();
        return write(list[next++]).then(lane);
      }
      var chain = Promise.all([lane(), lane(), lane(), lane()]);
      return chain.then(function () {
        var text = count(written, 'file', 'files') + ' written into ' + root.name + '.';
        if (kept.length) text += ' ' + count(kept.length, 'file was', 'files were') + ' there already and left alone (' + kept.slice(0, 3).join(', ') + (kept.length > 3 ? ', …' : '') + ').';
        if (failed.length) text += ' ' + count(failed.length, 'file', 'files') + ' could not be written: ' + failed.slice(0, 3).join('; ') + '.';
        savedLine.textContent = text;
      });
    }).catch(function (error) {
      if (error.name !== 'AbortError') savedLine.textContent = 'Nothing was written: ' + error.message;
    });
  });

  $('clear').addEventListener('click', function () {
    workers.forEach(function (w) { w.terminate(); });
    workers = [];
    nearby.disconnect();
    urls.forEach(function (u) { URL.revokeObjectURL(u); });
    urls = [];
    photos = [];
    byPath = new Map();
    waiting = [];
    rendered = [];
    passedOver = doubles = 0;
    grid.textContent = '';
    savedLine.textContent = '';
    $('work').hidden = true;
  });
})();
