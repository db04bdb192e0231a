'use strict';
// A store-only ZIP writer: the outputs are JPEG, WAV and raw strips that
// deflate would not shrink, so each file goes in as it is. The archive is a
// Blob of the headers and the files' own Blobs, never a copy of them, and
// takes ZIP64 records wherever a size, an offset or the count passes the
// classic fields (10,000 photos pass 4 GiB of outputs, 13,107 the count).
// crc32 runs in the Worker, beside the take-apart; zipBlob on the page.
var LumquistZip = (function () {
  var table = null;
  function crc32(bytes) {
    if (!table) {
      table = new Int32Array(256);
      for (var n = 0; n < 256; n++) {
        var c = n;
        for (var k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        table[n] = c;
      }
    }
    var crc = -1;
    for (var i = 0; i < bytes.length; i++) crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return (crc ^ -1) >>> 0;
  }

  var MAX32 = 0xffffffff;

  // Little-endian fields into a growing byte array.
  function Writer() { this.bytes = []; }
  Writer.prototype.u16 = function (v) { this.bytes.push(v & 0xff, (v >>> 8) & 0xff); };
  Writer.prototype.u32 = function (v) { this.u16(v & 0xffff); this.u16(Math.floor(v / 0x10000) & 0xffff); };
  Writer.prototype.u64 = function (v) { this.u32(v % 0x100000000); this.u32(Math.floor(v / 0x100000000)); };
  Writer.prototype.raw = function (b) { for (var i = 0; i < b.length; i++) this.bytes.push(b[i]); };
  Writer.prototype.done = function () { return new Uint8Array(this.bytes); };

  // MS-DOS date and time of `when`, local time, as unzip shows it.
  function dosTime(when) {
    var year = Math.max(1980, when.getFullYear());
    return {
      time: (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1),
      date: ((year - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate(),
    };
  }

  // entries: [{ name (path with '/'), size, crc, data (Blob) }] -> the
  // archive's pieces in order: headers (Uint8Array) and the entries' data.
  function zipPieces(entries, when) {
    var encoder = new TextEncoder();
    var stamp = dosTime(when || new Date());
    var parts = [];
    var central = new Writer();
    var offset = 0;
    entries.forEach(function (e) {
      var name = encoder.encode(e.name);
      var big = e.size >= MAX32 || offset >= MAX32;
      var local = new Writer();
      local.u32(0x04034b50);
      local.u16(big ? 45 : 20);
      local.u16(0x0800);  // names in UTF-8
      local.u16(0);       // stored
      local.u16(stamp.time);
      local.u16(stamp.date);
      local.u32(e.crc);
      local.u32(big ? MAX32 : e.size);
      local.u32(big ? MAX32 : e.size);
      local.u16(name.length);
      local.u16(big ? 20 : 0);
      local.raw(name);
      if (big) {
        local.u16(1);
        local.u16(16);
        local.u64(e.size);
        local.u64(e.size);
      }
      var header = local.done();
      parts.push(header, e.data);

      var extra = new Writer();
      if (e.size >= MAX32) { extra.u64(e.size); extra.u64(e.size); }
      if (offset >= MAX32) extra.u64(offset);
      var extraBytes = extra.done();
      central.u32(0x02014b50);
      central.u16(0x0300 | 45);  // made on Unix, so that the modes below count
      central.u16(extraBytes.length ? 45 : 20);
      central.u16(0x0800);
      central.u16(0);
      central.u16(stamp.time);
      central.u16(stamp.date);
      central.u32(e.crc);
      central.u32(e.size >= MAX32 ? MAX32 : e.size);
      central.u32(e.size >= MAX32 ? MAX32 : e.size);
      central.u16(name.length);
      central.u16(extraBytes.length ? extraBytes.length + 4 : 0);
      central.u16(0);
      central.u16(0);
      central.u16(0);
      central.u32(0o100644 * 0x10000);  // a plain file, rw-r--r--
      central.u32(offset >= MAX32 ? MAX32 : offset);
      central.raw(name);
      if (extraBytes.length) {
        central.u16(1);
        central.u16(extraBytes.length);
        central.raw(extraBytes);
      }
      offset += header.length + e.size;
    });
    var directory = central.done();
    parts.push(directory);
    var end = new Writer();
    var count = entries.length;
    var wide = count >= 0xffff || offset >= MAX32 || directory.length >= MAX32;
    if (wide) {
      end.u32(0x06064b50);
      end.u64(44);
      end.u16(45);
      end.u16(45);
      end.u32(0);
      end.u32(0);
      end.u64(count);
      end.u64(count);
      end.u64(directory.length);
      end.u64(offset);
      end.u32(0x07064b50);
      end.u32(0);
      end.u64(offset + directory.length);
      end.u32(1);
    }
    end.u32(0x06054b50);
    end.u16(0);
    end.u16(0);
    end.u16(wide ? 0xffff : count);
    end.u16(wide ? 0xffff : count);
    end.u32(wide ? MAX32 : directory.length);
    end.u32(wide ? MAX32 : offset);
    end.u16(0);
    parts.push(end.done());
    return parts;
  }

  function zipBlob(entries, when) {
    return new Blob(zipPieces(entries, when), { type: 'application/zip' });
  }

  return { crc32: crc32, zipBlob: zipBlob, zipPieces: zipPieces };
})();
