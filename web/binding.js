'use strict';
// The module's C functions as calls on one image, for the page's Worker and,
// run as a script under node, for the tests and the bench: a photo's bytes
// and its name in, { code, message }; each part out as { code, bytes,
// message }, the bytes a copy (the module's view lasts only until its next
// call, and its heap may grow).
var LumquistBinding = (function () {
  var PARTS = {
    primary: 0,
    reportText: 1,
    reportProperties: 2,
    reportJson: 3,
    screenNail: 4,
    thumbnail: 5,
    thumbnailPng: 6,
    sound: 7,
    listingText: 8,
    listingJson: 9,
  };

  function bind(m) {
    var image = m._lq_new();
    function load(bytes, name) {
      // One byte at the least: an empty file is handed over as well.
      var at = m._lq_alloc(bytes.length || 1);
      m.HEAPU8.set(bytes, at);
      var nameSize = m.lengthBytesUTF8(name) + 1;
      var nameAt = m._lq_alloc(nameSize);
      m.stringToUTF8(name, nameAt, nameSize);
      var code = m._lq_load(image, at, bytes.length, nameAt);
      m._lq_free(at);
      m._lq_free(nameAt);
      return { code: code, message: m.UTF8ToString(m._lq_message(image)) };
    }
    function get(part) {
      var code = m._lq_get(image, part);
      var from = m._lq_data(image);
      return { code: code, bytes: m.HEAPU8.slice(from, from + m._lq_size(image)),
               message: m.UTF8ToString(m._lq_message(image)) };
    }
    return { load: load, get: get, hasSound: function () { return m._lq_has_sound(image) === 1; } };
  }

  return { PARTS: PARTS, bind: bind };
})();
