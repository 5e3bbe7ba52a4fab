// The page's thin binding to the browser: canvases, the replay of recorded drawing commands, pointer and
// document events, images, identifiers, storage, files, the microphone, the editor lock and the page's
// lifecycle. It forwards and replays; the program's decisions are made in C++. The numbers it shares with
// C++ are each written once there: the drawing commands (render/command_buffer.h, pinned by
// e2e/canvas_replay.test.mjs), a pointer's type (platform/pointer_type.h), the pointer event layout
// (web/pointer_events.h) and the microphone's block size (passed in by korvel_audio_start).
//
// What it does decide, each where the browser's own behaviour is concerned:
// - replay: a command that fails drops the rest of its batch (logged); an unreadable gradient stop is
//   skipped, as the canvas skips an unreadable colour;
// - pointer events: coalesced samples are read for moves only, as many as the scratch area holds; the
//   canvas is focusable by the program but never by Tab;
// - the microphone: the browser's echo cancellation, noise suppression and gain control are off, and the
//   analyser smooths with a time constant of 0.1;
// - which focused inputs are single-line text fields (korvel_dom_text_focus_within); a colour picker
//   opens by a click where showPicker is missing or refused; external pages open without opener or
//   referrer;
// - the events on which a closing page saves (beforeunload, pagehide, a hidden page);
// - the offline worker (/sw.js) is registered after the load event and never inside the desktop shell;
// - the names of the editor lock and of the channel between windows, and the form of values in IndexedDB
//   and local storage.

mergeInto(LibraryManager.library, {
  $KORVEL: {
    canvases: [],   // surface handle -> canvas element
    contexts: [],   // surface handle -> its 2D context (null when the browser gives none)
    images: [],     // image handle -> decoded image element
    strings: [],    // colour text id -> text
    decoder: null,
    dbs: [],        // database handle -> open IndexedDB connection
    blobs: [],      // blob handle -> encoded data waiting to be saved
    urls: [],       // url handle -> object address of a download
    downloads: [],  // download handle -> the pieces given so far
    elements: [],   // element handle -> element of the chrome
    freeElements: [],  // released element handles, reused first
    listeners: [],  // listener id -> { target, type, fn, capture }
    events: [],     // events being dispatched to C++, innermost last
    locks: {},      // editor lock request ticket -> { controller, release, held }
    lockName: 'korvel-editor',  // the lock those requests concern (korvel_lock_select)
    channel: null,  // the BroadcastChannel between the pages
    audio: null,    // the running microphone: { stream, context, source, analyser }
    files: {},      // file handle -> File the user chose or dropped
    nextFile: 1,
    parts: {},      // part number -> Blob of bytes staged for a put in pieces
    incoming: {},   // read token -> bytes read, until the program has copied them
    streams: {},    // read token -> the pass over its Blob (see korvelBlobStream)
    nextPart: 1,
  },

  // ---- canvases ----

  korvel_canvas_create__deps: ['$KORVEL'],
  korvel_canvas_create: function (handle) {
    var canvas = document.createElement('canvas');
    KORVEL.canvases[handle] = canvas;
    KORVEL.contexts[handle] = canvas.getContext('2d');
    return KORVEL.contexts[handle] ? 1 : 0;
  },

  // Has the canvas draw what it was given so far now: a canvas that is not shown would otherwise keep
  // the calls and draw them all at once, in one long task, when its picture is next read.
  korvel_canvas_settle__deps: ['$KORVEL'],
  korvel_canvas_settle: function (handle) {
    var ctx = KORVEL.contexts[handle];
    if (ctx) ctx.getImageData(0, 0, 1, 1);
  },

  // Makes the canvas the drawing view: appended to the container, given its style class.
  korvel_canvas_attach__deps: ['$KORVEL'],
  korvel_canvas_attach: function (handle, containerIdPtr, classPtr) {
    var container = document.getElementById(UTF8ToString(containerIdPtr));
    if (!container) return 0;
    var canvas = KORVEL.canvases[handle];
    canvas.className = UTF8ToString(classPtr);
    container.appendChild(canvas);
    return 1;
  },

  // Replays a batch of recorded drawing commands (format: render/command_buffer.h) onto the canvases.
  korvel_replay__deps: ['$KORVEL'],
  korvel_replay: function (opsPtr, count, textPtr, textLength) {
    var ops = HEAPF64.subarray(opsPtr >> 3, (opsPtr >> 3) + count);
    var canvases = KORVEL.canvases, contexts = KORVEL.contexts, texts = KORVEL.strings, images = KORVEL.images;
    var JOINS = ['round', 'bevel', 'miter'], CAPS = ['butt', 'round', 'square'], RULES = ['nonzero', 'evenodd'];
    var canvas = null, ctx = null, i = 0, n, g, k;
    if (!KORVEL.decoder) KORVEL.decoder = new TextDecoder();
    try {
    while (i < count) {
      switch (ops[i]) {
        case 1: texts[ops[i + 1]] = KORVEL.decoder.decode(HEAPU8.slice(textPtr + ops[i + 2], textPtr + ops[i + 2] + ops[i + 3])); i += 4; break;
        case 2: texts.length = 0; i += 1; break;
        case 3:
          if (!canvases[ops[i + 1]]) {
            canvases[ops[i + 1]] = document.createElement('canvas');
            contexts[ops[i + 1]] = canvases[ops[i + 1]].getContext('2d');
          }
          i += 2; break;
        case 4: canvases[ops[i + 1]] = null; contexts[ops[i + 1]] = null; i += 2; break;
        case 5: canvas = canvases[ops[i + 1]]; ctx = contexts[ops[i + 1]]; i += 2; break;
        case 6: canvas.width = ops[i + 1]; canvas.height = ops[i + 2]; i += 3; break;
        case 7: canvas.style.width = ops[i + 1] + 'px'; canvas.style.height = ops[i + 2] + 'px'; i += 3; break;
        case 8: ctx.save(); i += 1; break;
        case 9: ctx.restore(); i += 1; break;
        case 10: ctx.setTransform(ops[i + 1], ops[i + 2], ops[i + 3], ops[i + 4], ops[i + 5], ops[i + 6]); i += 7; break;
        case 11: ctx.translate(ops[i + 1], ops[i + 2]); i += 3; break;
        case 12: ctx.scale(ops[i + 1], ops[i + 2]); i += 3; break;
        case 13: ctx.globalAlpha = ops[i + 1]; i += 2; break;
        case 14: ctx.beginPath(); i += 1; break;
        case 15: ctx.moveTo(ops[i + 1], ops[i + 2]); i += 3; break;
        case 16: ctx.lineTo(ops[i + 1], ops[i + 2]); i += 3; break;
        case 17: ctx.quadraticCurveTo(ops[i + 1], ops[i + 2], ops[i + 3], ops[i + 4]); i += 5; break;
        case 18: ctx.bezierCurveTo(ops[i + 1], ops[i + 2], ops[i + 3], ops[i + 4], ops[i + 5], ops[i + 6]); i += 7; break;
        case 19: ctx.closePath(); i += 1; break;
        case 20: ctx.fillStyle = texts[ops[i + 1]]; i += 2; break;
        case 21: ctx.strokeStyle = texts[ops[i + 1]]; i += 2; break;
        case 22:
        case 23:
          g = ctx.createLinearGradient(ops[i + 1], ops[i + 2], ops[i + 3], ops[i + 4]);
          n = ops[i + 5];
          for (k = 0; k < n; k++) {
            try {
              g.addColorStop(ops[i + 6 + 2 * k], texts[ops[i + 7 + 2 * k]]);
            } catch (err) {
              // An unreadable stop is skipped, as the canvas skips an unreadable fill style.
            }
          }
          if (ops[i] === 22) ctx.fillStyle = g; else ctx.strokeStyle = g;
          i += 6 + 2 * n; break;
        case 24: ctx.lineWidth = ops[i + 1]; i += 2; break;
        case 25: ctx.lineJoin = JOINS[ops[i + 1]]; i += 2; break;
        case 26: ctx.lineCap = CAPS[ops[i + 1]]; i += 2; break;
        case 27: ctx.stroke(); i += 1; break;
        case 28: ctx.fill(RULES[ops[i + 1]]); i += 2; break;
        case 29: ctx.clearRect(ops[i + 1], ops[i + 2], ops[i + 3], ops[i + 4]); i += 5; break;
        case 30: ctx.fillRect(ops[i + 1], ops[i + 2], ops[i + 3], ops[i + 4]); i += 5; break;
        case 31: ctx.drawImage(images[ops[i + 1]], ops[i + 2], ops[i + 3], ops[i + 4], ops[i + 5]); i += 6; break;
        case 32: ctx.drawImage(canvases[ops[i + 1]], ops[i + 2], ops[i + 3]); i += 4; break;
        case 33: ctx.clip(); i += 1; break;
        default: throw new Error('unknown drawing command ' + ops[i]);
      }
    }
    } catch (err) {
      // The rest of this batch is dropped; the next one starts clean.
      console.error('Korvel: ' + err.message);
    }
  },

  // ---- window ----

  korvel_view_width: function () {
    return window.innerWidth || document.documentElement.clientWidth || 0;
  },

  korvel_view_height: function () {
    return window.innerHeight || document.documentElement.clientHeight || 0;
  },

  // Where keys pressed now go: 1 typed into a field (a text input, a text area or editable content), 2 to a
  // drop-down list (which picks its entries by letter), 0 elsewhere.
  korvel_typing_in_field: function () {
    const el = document.activeElement;
    if (!el) return 0;
    if (el.isContentEditable || el.tagName === 'TEXTAREA') return 1;
    if (el.tagName === 'SELECT') return 2;
    if (el.tagName !== 'INPUT') return 0;
    const type = (el.getAttribute('type') || 'text').toLowerCase();
    return ['button', 'checkbox', 'color', 'file', 'radio', 'range', 'reset', 'submit', 'image'].includes(type) ? 0 : 1;
  },

  korvel_command_keys: function () {
    const platform = (navigator.userAgentData && navigator.userAgentData.platform) || navigator.platform || '';
    return /mac|iphone|ipad|ipod/i.test(platform) ? 1 : 0;
  },

  // Reports a failure the way the page reports any uncaught error. (An error thrown out of main would be
  // swallowed by the loader's promise, which has already resolved by then.)
  korvel_report_failure: function (messagePtr) {
    reportError(new Error(UTF8ToString(messagePtr)));
  },

  korvel_console_error: function (messagePtr) {
    console.error(UTF8ToString(messagePtr));
  },

  // ---- identifiers ----

  // Fills the buffer from the platform's cryptographic random source; 0 when there is none.
  korvel_random_bytes: function (out, length) {
    if (typeof crypto === 'undefined' || typeof crypto.getRandomValues !== 'function') return 0;
    for (var at = 0; at < length; at += 65536) {
      crypto.getRandomValues(HEAPU8.subarray(out + at, out + Math.min(length, at + 65536)));
    }
    return 1;
  },

  korvel_math_random: function () {
    return Math.random();
  },

  // ---- images ----

  // A kept trace image may be a data URL of hundreds of megabytes: its bytes go to the worker as they are
  // (one copy, no text made of them here) and are read and decoded there.
  korvel_image_decode__deps: ['$KORVEL', '$korvelDecodeWorker'],
  korvel_image_decode: function (urlPtr, length, width, height, token) {
    var worker = korvelDecodeWorker();
    if (!worker) {
      var img = new Image();
      img.onload = function () {
        var handle = KORVEL.images.length;
        KORVEL.images.push(img);
        _korvel_image_loaded(token, handle, img.naturalWidth, img.naturalHeight, img.width, img.height);
      };
      img.onerror = function () { _korvel_image_failed(token); };
      img.src = UTF8ToString(urlPtr, length);
      return;
    }
    var id = 'url' + token;
    KORVEL.decodeJobs[id] = function (answer) {
      if (answer.failed || !answer.bitmap) return _korvel_image_failed(token);
      var bitmap = answer.bitmap;
      var handle = KORVEL.images.length;
      KORVEL.images.push(bitmap);
      _korvel_image_loaded(token, handle, bitmap.width, bitmap.height, bitmap.width, bitmap.height);
    };
    var bytes = HEAPU8.slice(urlPtr, urlPtr + length);
    worker.postMessage({ id: id, url: bytes, width: width, height: height }, [bytes.buffer]);
  },

  korvel_image_release__deps: ['$KORVEL'],
  korvel_image_release: function (handle) {
    var image = KORVEL.images[handle];
    if (image && typeof image.close === 'function') image.close();  // an ImageBitmap's pixels go at once
    KORVEL.images[handle] = null;
  },

  // The worker that decodes files for korvel_image_decode_file, so that a large image never blocks the page:
  // each job is {id, file, width, height, encodeAgain}, or {id, url, width, height} with the bytes of a URL
  // in place of the file (korvel_image_decode); the answer {id, bitmap, blob} or {id, failed}.
  // Sizes of 0 decode at the file's own size; the blob, when asked for, is the bitmap encoded again (WebP
  // where the browser writes it, else JPEG).
  $korvelDecodeWorker__deps: ['$KORVEL'],
  $korvelDecodeWorker: function () {
    if (KORVEL.decodeWorker !== undefined) return KORVEL.decodeWorker;
    KORVEL.decodeWorker = null;
    KORVEL.decodeJobs = {};
    var body = function () {
      self.onmessage = function (e) {
        var job = e.data;
        var options = job.width > 0 && job.height > 0
          ? { resizeWidth: job.width, resizeHeight: job.height, resizeQuality: 'high' } : {};
        // A data URL is read by the browser where it can; else its base64 is unpacked here.
        var unpack = function (url) {
          var comma = url.indexOf(',');
          if (comma < 0 || !/;base64$/i.test(url.slice(0, comma))) throw new Error('not a base64 data URL');
          var text = atob(url.slice(comma + 1));
          var bytes = new Uint8Array(text.length);
          for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
          return new Blob([bytes]);
        };
        var content = job.url
          ? Promise.resolve(new TextDecoder().decode(job.url)).then(function (url) {
            return fetch(url).then(function (r) {
              if (!r.ok) throw new Error('unreadable');
              return r.blob();
            }).catch(function () { return unpack(url); });
          })
          : Promise.resolve(job.file);
        content.then(function (blob) { return createImageBitmap(blob, options); }).then(function (bitmap) {
          if (!job.encodeAgain) { postMessage({ id: job.id, bitmap: bitmap }, [bitmap]); return undefined; }
          var canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
          var g = canvas.getContext('2d');
          g.drawImage(bitmap, 0, 0);
          return canvas.convertToBlob({ type: 'image/webp', quality: 0.9 }).then(function (blob) {
            if (blob.type === 'image/webp') return blob;
            // A browser that writes no WebP: JPEG, over white where the picture is transparent (a PNG of
            // the same picture is several times larger, and slower to keep).
            g.globalCompositeOperation = 'destination-over';
            g.fillStyle = '#ffffff';
            g.fillRect(0, 0, canvas.width, canvas.height);
            return canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
          }).then(function (blob) {
            postMessage({ id: job.id, bitmap: bitmap, blob: blob }, [bitmap]);
          });
        }).catch(function () { postMessage({ id: job.id, failed: true }); });
      };
    };
    try {
      var source = URL.createObjectURL(new Blob(['(' + body.toString() + ')();'], { type: 'text/javascript' }));
      var worker = new Worker(source);
      worker.onmessage = function (e) {
        var answer = KORVEL.decodeJobs[e.data.id];
        delete KORVEL.decodeJobs[e.data.id];
        if (answer) answer(e.data);
      };
      KORVEL.decodeWorker = worker;
    } catch (e) {
      console.warn('Korvel: no image decoding worker:', e);
    }
    return KORVEL.decodeWorker;
  },

  korvel_image_decode_file__deps: ['$KORVEL', '$korvelDecodeWorker', 'malloc'],
  korvel_image_decode_file: function (fileHandle, width, height, encodeAgain, token) {
    var file = KORVEL.files[fileHandle];
    var worker = korvelDecodeWorker();
    var fail = function () { _korvel_image_file_failed(token); };
    if (!file || !worker) { setTimeout(fail, 0); return; }
    KORVEL.decodeJobs[token] = function (answer) {
      if (answer.failed || !answer.bitmap) return fail();
      var bitmap = answer.bitmap;
      // The URL is read from the file (or the new encoding) by the browser, off the page's thread too.
      var reader = new FileReader();
      reader.onload = function () {
        var url = reader.result;
        if (typeof url !== 'string') { bitmap.close(); return fail(); }
        // A data URL is ASCII: its length is its size in bytes, and the browser's own encoder copies tens
        // of megabytes far faster than a loop in script would.
        var n = url.length;
        var out = _malloc(n + 1);
        if (!out) { bitmap.close(); return fail(); }
        if (typeof TextEncoder === 'function') {
          new TextEncoder().encodeInto(url, HEAPU8.subarray(out, out + n));
        } else {
          stringToUTF8(url, out, n + 1);
        }
        var handle = KORVEL.images.length;
        KORVEL.images.push(bitmap);
        _korvel_image_file_loaded(token, handle, bitmap.width, bitmap.height, out, n);
      };
      reader.onerror = function () { bitmap.close(); fail(); };
      reader.readAsDataURL(answer.blob || file);
    };
    worker.postMessage({ id: token, file: file, width: width, height: height, encodeAgain: !!encodeAgain });
  },

  // ---- pointer events ----

  // The number of an event's pointer type (platform/pointer_type.h): its index here, 0 for any other.
  $korvelPointerType: function (e) {
    return Math.max(0, ['mouse', 'pen', 'touch'].indexOf(e.pointerType));
  },

  // Listens for the four pointer events on the canvas. Each event goes to C++ as numbers in `scratch`
  // (a Float64Array view of `capacity` doubles in wasm memory; layout in web/pointer_events.h): type,
  // pointer id, pointer type (korvelPointerType), x, y, time, pressure, tiltX, tiltY, twist, buttons,
  // coalesced count, then 8 numbers per coalesced sample (x, y, time, pressure, tiltX, tiltY, twist,
  // buttons). C++ answers with bits: 1 suppress the default action, 2 capture the pointer, 4 release it,
  // 8 focus the canvas.
  korvel_pointer_listen__deps: ['$KORVEL', '$korvelPointerType'],
  korvel_pointer_listen: function (handle, scratch, capacity) {
    var canvas = KORVEL.canvases[handle];
    function fill(base, e, rect) {
      HEAPF64[base] = e.clientX - rect.left;
      HEAPF64[base + 1] = e.clientY - rect.top;
      HEAPF64[base + 2] = e.timeStamp;
      HEAPF64[base + 3] = e.pressure;
      HEAPF64[base + 4] = e.tiltX;
      HEAPF64[base + 5] = e.tiltY;
      HEAPF64[base + 6] = e.twist;
      HEAPF64[base + 7] = e.buttons;
    }
    function forward(kind, e) {
      var rect = canvas.getBoundingClientRect();
      var list = kind === 1 && e.getCoalescedEvents ? e.getCoalescedEvents() : [];
      var n = Math.min(list.length, Math.floor((capacity - 12) / 8));
      var at = scratch >> 3;
      HEAPF64[at] = kind;
      HEAPF64[at + 1] = e.pointerId;
      HEAPF64[at + 2] = korvelPointerType(e);
      fill(at + 3, e, rect);
      HEAPF64[at + 11] = n;
      for (var i = 0; i < n; i++) fill(at + 12 + 8 * i, list[i], rect);
      var bits = _korvel_pointer_event(scratch);
      if (bits & 1) e.preventDefault();
      if (bits & 8) canvas.focus({ preventScroll: true });
      try {
        if (bits & 2) canvas.setPointerCapture(e.pointerId);
        if (bits & 4) canvas.releasePointerCapture(e.pointerId);
      } catch (err) {
        // The pointer may already be gone; capture is a convenience.
      }
    }
    canvas.addEventListener('pointerdown', function (e) { forward(0, e); });
    canvas.addEventListener('pointermove', function (e) { forward(1, e); });
    canvas.addEventListener('pointerup', function (e) { forward(2, e); });
    canvas.addEventListener('pointercancel', function (e) { forward(3, e); });
    // The desktop shell reads the tablet itself, as its view reports a pen as a mouse: each sample comes
    // through its bridge before the pointer event of the same input and goes to C++ to be paired with it
    // (input/tablet_pairing.h), at a position relative to the canvas as the events' are.
    if (window.korvelShell && typeof window.korvelShell.onTablet === 'function') {
      window.korvelShell.onTablet(function (x, y, pressure, tiltX, tiltY, eraser, time) {
        var rect = canvas.getBoundingClientRect();
        _korvel_tablet_sample(x - rect.left, y - rect.top, pressure, tiltX, tiltY, eraser ? 1 : 0, time);
      });
    }
    // Focusable by the program only (never by Tab), so a press can take the keys from the chrome.
    canvas.tabIndex = -1;
    canvas.addEventListener('contextmenu', function (e) {
      if (!_korvel_view_context_menu()) e.preventDefault();
    });
  },

  // ---- local database (IndexedDB) ----

  // Returns 0 when the browser has no database or refuses to start opening it. Completions arrive as
  // korvel_db_opened(token, handle), korvel_db_failed(token) and korvel_db_version_change(token); a blocked
  // opening stays pending.
  korvel_db_open__deps: ['$KORVEL'],
  korvel_db_open: function (namePtr, version, storesPtr, token) {
    var request;
    try {
      if (typeof indexedDB === 'undefined' || !indexedDB) return 0;
      request = indexedDB.open(UTF8ToString(namePtr), version);
    } catch (e) {
      return 0;
    }
    var stores = UTF8ToString(storesPtr).split('\n');
    request.onupgradeneeded = function () {
      var db = request.result;
      for (var i = 0; i < stores.length; i++) {
        if (!db.objectStoreNames.contains(stores[i])) db.createObjectStore(stores[i]);
      }
    };
    request.onsuccess = function () {
      var db = request.result;
      var handle = KORVEL.dbs.length;
      KORVEL.dbs.push(db);
      db.onversionchange = function () { _korvel_db_version_change(token); };
      _korvel_db_opened(token, handle);
    };
    request.onerror = function (e) {
      if (e && e.preventDefault) e.preventDefault();
      _korvel_db_failed(token);
    };
    return 1;
  },

  // The answer to a write's token (korvel_db_put_done), given at most once and never for token 0.
  $korvelWriteAnswer: function (token) {
    var answered = false;
    return function (ok) {
      if (answered || !token) return;
      answered = true;
      _korvel_db_put_done(token, ok);
    };
  },

  // A read-write transaction of the store; `onDisk`: one that completes only once it is on disk (where the
  // browser knows durability; otherwise its own default).
  $korvelWriting__deps: ['$KORVEL'],
  $korvelWriting: function (handle, store, onDisk) {
    var db = KORVEL.dbs[handle];
    return onDisk ? db.transaction(store, 'readwrite', { durability: 'strict' }) : db.transaction(store, 'readwrite');
  },

  // Puts what `value()` makes under the key in one transaction and answers the token (korvelWriteAnswer)
  // when it ends. `commitNow`: a closing page may not live to its next task, so the database is asked to
  // commit at once. Should anything fail on the way, the transaction is aborted: left open, it would
  // complete without the record and pass for a good save.
  $korvelPut__deps: ['$KORVEL', '$korvelWriteAnswer', '$korvelWriting'],
  $korvelPut: function (handle, storePtr, keyPtr, token, value, commitNow, onDisk) {
    var answer = korvelWriteAnswer(token);
    var tx = null;
    try {
      var v = value();
      var store = UTF8ToString(storePtr);
      tx = korvelWriting(handle, store, onDisk);
      tx.oncomplete = function () { answer(1); };
      tx.onabort = function () { answer(0); };
      tx.objectStore(store).put(v, UTF8ToString(keyPtr));
      if (commitNow && typeof tx.commit === 'function') tx.commit();
    } catch (e) {
      try {
        if (tx) tx.abort();
      } catch (ignored) {
        // Already finished.
      }
      setTimeout(function () { answer(0); }, 0);
    }
  },

  // `how` & 1: the bytes go into the request itself, which the put takes in full at once and commits at
  // once (for a page that is closing, or a journal); otherwise as a Blob, which the browser copies once and
  // hands over later. `how` & 2: on disk before it completes. `how` & 4: into the request, as for & 1, but
  // committed as any put. A non-zero token is answered with korvel_db_put_done(token, completed) when the
  // transaction ends.
  korvel_db_put__deps: ['$korvelPut'],
  korvel_db_put: function (handle, storePtr, keyPtr, dataPtr, length, how, token) {
    var inline_ = (how & 1) !== 0;
    var onDisk = (how & 2) !== 0;
    var inRecord = (how & 4) !== 0;
    korvelPut(handle, storePtr, keyPtr, token, function () {
      var bytes = HEAPU8.subarray(dataPtr, dataPtr + length);
      if (inRecord) return bytes.slice().buffer;
      // A large journal goes as a Blob too: Chromium keeps a value that large as a Blob in any case, and a
      // buffer costs the change's task a copy and a compression more (30 ms for 15 MB), and its commit later.
      if (inline_ && !(onDisk && length > 65536)) return bytes.slice().buffer;
      return new Blob([bytes]);
    }, inline_, onDisk);
  },

  // A part of a value to be put in pieces: the bytes are copied out of WebAssembly memory. Returns its
  // number, or 0 when the copy cannot be made.
  korvel_db_stage__deps: ['$KORVEL'],
  korvel_db_stage: function (dataPtr, length) {
    try {
      var part = KORVEL.nextPart++;
      // A copy in this page's memory: the browser makes each Blob at a cost of its own, far more than
      // one Blob of many buffers at the put.
      KORVEL.parts[part] = HEAPU8.slice(dataPtr, dataPtr + length);
      return part;
    } catch (e) {
      return 0;
    }
  },

  korvel_db_release__deps: ['$KORVEL'],
  korvel_db_release: function (part) {
    delete KORVEL.parts[part];
  },

  // Puts one Blob made of the pieces: `count` entries of three numbers at `piecesPtr` (uint32): a part
  // number and a range of it, or 0 and the address and length of bytes; with `how` & 4 (as for
  // korvel_db_put), one buffer of them instead. Answered as korvel_db_put is.
  korvel_db_put_pieces__deps: ['$KORVEL', '$korvelPut'],
  korvel_db_put_pieces: function (handle, storePtr, keyPtr, piecesPtr, count, how, token) {
    korvelPut(handle, storePtr, keyPtr, token, function () {
      var pieces = [];
      for (var i = 0; i < count; i++) {
        var at = (piecesPtr >> 2) + 3 * i;
        var part = HEAPU32[at], a = HEAPU32[at + 1], b = HEAPU32[at + 2];
        if (part === 0) {
          pieces.push(HEAPU8.slice(a, a + b));
        } else {
          var bytes = KORVEL.parts[part];
          if (!bytes || b > bytes.length || a > b) throw new Error('no such part');
          pieces.push(a === 0 && b === bytes.length ? bytes : bytes.subarray(a, b));
        }
      }
      if (!(how & 4)) return new Blob(pieces);
      var length = 0;
      pieces.forEach(function (p) { length += p.length; });
      var whole = new Uint8Array(length);
      var at = 0;
      pieces.forEach(function (p) { whole.set(p, at); at += p.length; });
      return whole.buffer;
    }, false, false);
  },

  // Answers with korvel_db_got(token, ok, present, readable, size). The value waits in KORVEL.incoming,
  // for korvel_db_take to copy ranges of it into the program's memory, until korvel_db_drop lets it go. Blobs and
  // binary values come as they are, text as UTF-8, any other structured value as its JSON text.
  korvel_db_get__deps: ['$KORVEL'],
  korvel_db_get: function (handle, storePtr, keyPtr, token) {
    function answer(ok, value) {
      if (!ok || value === undefined) {
        _korvel_db_got(token, ok ? 1 : 0, 0, 1, 0);
        return;
      }
      var bytes = null;
      try {
        if (typeof Blob !== 'undefined' && value instanceof Blob) bytes = value;
        else if (value instanceof ArrayBuffer) bytes = new Uint8Array(value);
        else if (ArrayBuffer.isView(value)) bytes = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
        else if (typeof value === 'string') bytes = new TextEncoder().encode(value);
        else {
          var text = JSON.stringify(value);
          if (typeof text === 'string') bytes = new TextEncoder().encode(text);
        }
      } catch (e) {
        bytes = null;
      }
      if (!bytes) {
        _korvel_db_got(token, 1, 1, 0, 0);
        return;
      }
      KORVEL.incoming[token] = bytes;
      _korvel_db_got(token, 1, 1, 1, bytes instanceof Uint8Array ? bytes.length : bytes.size);
    }
    var request;
    try {
      var store = UTF8ToString(storePtr);
      request = KORVEL.dbs[handle].transaction(store, 'readonly').objectStore(store).get(UTF8ToString(keyPtr));
    } catch (e) {
      answer(false);
      return;
    }
    request.onsuccess = function () {
      answer(true, request.result);
    };
    request.onerror = function (e) {
      if (e && e.preventDefault) e.preventDefault();
      answer(false);
    };
  },

  // Copies `length` bytes from `offset` of the value read under `token` to `destPtr`: at once (returns 1),
  // or, from a Blob, once read, answering korvel_db_taken(copy, ok) (returns 0); -1 when the value is not
  // held. A read that fails is told on the console with the browser's reason, since only the browser knows
  // why a stored value could not be read.
  korvel_db_take__deps: ['$KORVEL', '$korvelBlobStream', '$korvelBlobSlice'],
  korvel_db_take: function (token, copy, destPtr, offset, length) {
    var bytes = KORVEL.incoming[token];
    if (!bytes) return -1;
    if (bytes instanceof Uint8Array) {
      HEAPU8.set(bytes.subarray(offset, offset + length), destPtr);
      return 1;
    }
    var stream = korvelBlobStream(token, bytes, offset);
    if (stream) {
      var take = function () {
        if (stream.received < offset + length && !stream.failed) return false;
        if (stream.failed) {
          // The range is read by a slice of its own, as when no pass over the value runs.
          korvelBlobSlice(bytes, copy, destPtr, offset, length);
          return true;
        }
        HEAPU8.set(stream.buffer.subarray(offset, offset + length), destPtr);
        return true;
      };
      if (take() && !stream.failed) return 1;
      if (!stream.failed) {
        stream.waiting.push(function () {
          if (!take()) return false;
          if (!stream.failed) _korvel_db_taken(copy, 1);
          return true;
        });
      }
      return 0;
    }
    korvelBlobSlice(bytes, copy, destPtr, offset, length);
    return 0;
  },

  // Reads a range of a Blob by a slice of its own, answering korvel_db_taken(copy, ok) once read.
  $korvelBlobSlice: function (bytes, copy, destPtr, offset, length) {
    function failed(reason) {
      console.warn('Korvel: bytes ' + offset + ' to ' + (offset + length) + ' of a stored value (' + bytes.size +
        ' bytes) could not be read: ' + reason);
      _korvel_db_taken(copy, 0);
    }
    bytes.slice(offset, offset + length).arrayBuffer().then(function (buffer) {
      // Answered either way: a read that is never answered would hold the drawing unread for good.
      if (buffer.byteLength !== length) return failed(buffer.byteLength + ' bytes came');
      try {
        HEAPU8.set(new Uint8Array(buffer), destPtr);
      } catch (e) {
        return failed(String(e));
      }
      _korvel_db_taken(copy, 1);
    }, function (e) {
      failed(e && e.name ? e.name + ': ' + e.message : String(e));
    });
    return false;
  },

  // One pass over a Blob, in order, into page memory, begun by a read of its start; ranges are copied out
  // of it as the pass reaches them (one pass costs about half of what reading the same bytes by slices
  // does, and the program decodes the first parts while the rest comes). Ranges far beyond where the pass
  // is (a record's text, after its numbers) are read by slices of their own. Null for those ranges, or when
  // the page has no room for the whole value; the pass's memory goes with korvel_db_drop.
  $korvelBlobStream__deps: ['$KORVEL'],
  $korvelBlobStream: function (token, bytes, offset) {
    var stream = KORVEL.streams[token];
    if (!stream) {
      if (offset !== 0 || typeof bytes.stream !== 'function') return null;
      var buffer;
      try {
        buffer = new Uint8Array(bytes.size);
      } catch (e) {
        return null;
      }
      stream = KORVEL.streams[token] = { buffer: buffer, received: 0, failed: false, waiting: [] };
      var reader = bytes.stream().getReader();
      var settle = function () {
        // A range answered may ask for the next at once: that one joins the list after this pass.
        var waiting = stream.waiting;
        stream.waiting = [];
        stream.waiting = waiting.filter(function (w) { return !w(); }).concat(stream.waiting);
      };
      var fail = function () {
        stream.failed = true;
        settle();
      };
      var pump = function () {
        reader.read().then(function (r) {
          if (KORVEL.streams[token] !== stream) return reader.cancel();
          if (r.done || stream.received + r.value.length > buffer.length) {
            if (!r.done || stream.received !== buffer.length) fail();
            return;
          }
          buffer.set(r.value, stream.received);
          stream.received += r.value.length;
          settle();
          pump();
        }, fail);
      };
      pump();
    }
    return offset <= stream.received + (16 << 20) ? stream : null;
  },

  korvel_db_drop__deps: ['$KORVEL'],
  korvel_db_drop: function (token) {
    delete KORVEL.incoming[token];
    delete KORVEL.streams[token];
  },

  // A non-zero token is answered with korvel_db_put_done(token, completed) when the transaction ends.
  korvel_db_copy__deps: ['$KORVEL', '$korvelWriteAnswer'],
  korvel_db_copy: function (handle, storePtr, fromPtr, toPtr, token) {
    var answer = korvelWriteAnswer(token);
    try {
      var store = UTF8ToString(storePtr), to = UTF8ToString(toPtr);
      var tx = KORVEL.dbs[handle].transaction(store, 'readwrite');
      tx.oncomplete = function () { answer(1); };
      tx.onabort = function () { answer(0); };
      var objects = tx.objectStore(store);
      var request = objects.get(UTF8ToString(fromPtr));
      request.onsuccess = function () {
        try {
          if (request.result !== undefined) objects.put(request.result, to);
        } catch (e) {
          tx.abort();
        }
      };
      request.onerror = function (e) {
        if (e && e.preventDefault) e.preventDefault();
        try { tx.abort(); } catch (err) { answer(0); }
      };
    } catch (e) {
      setTimeout(function () { answer(0); }, 0);
    }
  },

  // Answers with korvel_db_keys_got(token, ok, byLine): the string keys that begin with the prefix, in key
  // order, one per line (a key holding a line break cannot be listed this way and is left out).
  korvel_db_keys__deps: ['$KORVEL', 'malloc', 'free'],
  korvel_db_keys: function (handle, storePtr, prefixPtr, token) {
    function answer(ok, keys) {
      if (!ok) {
        _korvel_db_keys_got(token, 0, 0);
        return;
      }
      var text = keys.filter(function (k) { return typeof k === 'string' && k.indexOf('\n') < 0; }).join('\n');
      var length = lengthBytesUTF8(text) + 1;
      var ptr = _malloc(length);
      if (!ptr) {
        _korvel_db_keys_got(token, 0, 0);
        return;
      }
      stringToUTF8(text, ptr, length);
      _korvel_db_keys_got(token, 1, ptr);
      _free(ptr);
    }
    var request;
    try {
      var store = UTF8ToString(storePtr), prefix = UTF8ToString(prefixPtr);
      var range = IDBKeyRange.bound(prefix, prefix + '\uffff');
      request = KORVEL.dbs[handle].transaction(store, 'readonly').objectStore(store).getAllKeys(range);
    } catch (e) {
      setTimeout(function () { answer(false); }, 0);
      return;
    }
    request.onsuccess = function () { answer(true, request.result); };
    request.onerror = function (e) {
      if (e && e.preventDefault) e.preventDefault();
      answer(false);
    };
  },

  // Every value under a key with the prefix, read in one transaction, handed over as korvel_db_values_got
  // (token, ok, bytes, length): per value the lengths of key and value (uint32, little-endian), then both.
  // Values with no byte form are left out.
  korvel_db_values__deps: ['$KORVEL', 'malloc', 'free'],
  korvel_db_values: function (handle, storePtr, prefixPtr, token) {
    var fail = function () { _korvel_db_values_got(token, 0, 0, 0); };
    var keysRequest, valuesRequest;
    try {
      var store = UTF8ToString(storePtr), prefix = UTF8ToString(prefixPtr);
      var range = IDBKeyRange.bound(prefix, prefix + '\uffff');
      var objects = KORVEL.dbs[handle].transaction(store, 'readonly').objectStore(store);
      keysRequest = objects.getAllKeys(range);
      valuesRequest = objects.getAll(range);
    } catch (e) {
      setTimeout(fail, 0);
      return;
    }
    valuesRequest.onerror = function (e) {
      if (e && e.preventDefault) e.preventDefault();
      fail();
    };
    valuesRequest.onsuccess = function () {
      var keys = keysRequest.result || [];
      var values = valuesRequest.result || [];
      var encoder = new TextEncoder();
      Promise.all(values.map(function (value) {
        try {
          if (typeof Blob !== 'undefined' && value instanceof Blob) {
            return value.arrayBuffer().then(function (b) { return new Uint8Array(b); }, function () { return null; });
          }
          if (value instanceof ArrayBuffer) return new Uint8Array(value);
          if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
          if (typeof value === 'string') return encoder.encode(value);
        } catch (e) {}
        return null;
      })).then(function (bytes) {
        var parts = [], total = 0;
        for (var i = 0; i < keys.length && i < bytes.length; i++) {
          if (typeof keys[i] !== 'string' || !bytes[i]) continue;
          var key = encoder.encode(keys[i]);
          parts.push([key, bytes[i]]);
          total += 8 + key.length + bytes[i].length;
        }
        var ptr = _malloc(total || 1);
        if (!ptr) return fail();
        var at = ptr;
        var view = new DataView(HEAPU8.buffer);
        parts.forEach(function (p) {
          view.setUint32(at, p[0].length, true);
          view.setUint32(at + 4, p[1].length, true);
          HEAPU8.set(p[0], at + 8);
          HEAPU8.set(p[1], at + 8 + p[0].length);
          at += 8 + p[0].length + p[1].length;
        });
        _korvel_db_values_got(token, 1, ptr, total);
        _free(ptr);
      }, fail);
    };
  },

  // A non-zero token is answered with korvel_db_put_done(token, completed) when the transaction ends.
  // `onDisk`: committed at once, and on disk before it completes.
  korvel_db_delete__deps: ['$KORVEL', '$korvelWriteAnswer', '$korvelWriting'],
  korvel_db_delete: function (handle, storePtr, keyPtr, onDisk, token) {
    var answer = korvelWriteAnswer(token);
    try {
      var store = UTF8ToString(storePtr);
      var tx = korvelWriting(handle, store, onDisk);
      tx.oncomplete = function () { answer(1); };
      tx.onabort = function () { answer(0); };
      tx.objectStore(store).delete(UTF8ToString(keyPtr));
      if (onDisk && typeof tx.commit === 'function') tx.commit();
    } catch (e) {
      setTimeout(function () { answer(0); }, 0);
    }
  },

  korvel_db_close__deps: ['$KORVEL'],
  korvel_db_close: function (handle) {
    if (KORVEL.dbs[handle]) KORVEL.dbs[handle].close();
    KORVEL.dbs[handle] = null;
  },

  // ---- local storage ----

  // Bytes are kept as a text of one character per byte (0..255), which browsers store compactly.
  // Bytes of the program's memory as a string of one character per byte (how local storage keeps them).
  $korvelLatin1: function (dataPtr, length) {
    var text = '';
    for (var i = 0; i < length; i += 0x8000) {
      text += String.fromCharCode.apply(null, HEAPU8.subarray(dataPtr + i, dataPtr + Math.min(length, i + 0x8000)));
    }
    return text;
  },

  // A malloc'ed UTF-8 copy of the text (freed by the caller), its byte count written to lengthPtr; 0 when
  // there is no room.
  $korvelCopyText__deps: ['malloc'],
  $korvelCopyText: function (text, lengthPtr) {
    var n = lengthBytesUTF8(text);
    var out = _malloc(n + 1);
    if (!out) return 0;
    stringToUTF8(text, out, n + 1);
    HEAP32[lengthPtr >> 2] = n;
    return out;
  },

  korvel_local_put__deps: ['$korvelLatin1'],
  korvel_local_put: function (keyPtr, dataPtr, length) {
    // More than any browser lets an origin keep there: refused as it would be, without the copy.
    if (length > 10 * 1024 * 1024) return 0;
    try {
      localStorage.setItem(UTF8ToString(keyPtr), korvelLatin1(dataPtr, length));
      return 1;
    } catch (e) {
      return 0;  // no room, or no local storage at all
    }
  },

  // Returns malloc'ed bytes (freed by the caller) and writes their count to lengthPtr; -1 when absent.
  korvel_local_get__deps: ['malloc', 'free'],
  korvel_local_get: function (keyPtr, lengthPtr) {
    HEAP32[lengthPtr >> 2] = -1;
    var text = null;
    try {
      text = localStorage.getItem(UTF8ToString(keyPtr));
    } catch (e) {
      return 0;
    }
    if (text === null) return 0;
    var ptr = _malloc(text.length || 1);
    if (!ptr) return 0;  // no room in the program's memory: read as absent
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (c > 255) {  // not written by us: no byte form
        _free(ptr);
        return 0;
      }
      HEAPU8[ptr + i] = c;
    }
    HEAP32[lengthPtr >> 2] = text.length;
    return ptr;
  },

  // ---- XML ----

  // Parses the UTF-8 text as an "image/svg+xml" document with the browser's parser and returns its elements
  // in document order as malloc'ed bytes (freed by the caller), fields separated by NUL, which no XML name or
  // value can hold: per element its qualified name, its parent's index (-1 for the root), its attribute
  // count and each attribute's qualified name and value. The length goes to lengthPtr; -1 when there is no
  // parser or no room.
  korvel_xml_parse__deps: ['malloc'],
  korvel_xml_parse: function (textPtr, length, lengthPtr) {
    HEAP32[lengthPtr >> 2] = -1;
    var doc;
    try {
      var text = new TextDecoder().decode(HEAPU8.subarray(textPtr, textPtr + length));
      doc = new DOMParser().parseFromString(text, 'image/svg+xml');
    } catch (e) {
      return 0;
    }
    var fields = [];
    var count = 0;
    var pending = doc.documentElement ? [[doc.documentElement, -1]] : [];
    while (pending.length) {
      var next = pending.pop();
      var element = next[0];
      var index = count++;
      fields.push(element.tagName, String(next[1]), String(element.attributes.length));
      for (var i = 0; i < element.attributes.length; i++) {
        fields.push(element.attributes[i].name, element.attributes[i].value);
      }
      for (var child = element.lastElementChild; child; child = child.previousElementSibling) {
        pending.push([child, index]);
      }
    }
    var bytes = new TextEncoder().encode(fields.join('\0'));
    var ptr = _malloc(bytes.length || 1);
    if (!ptr) return 0;
    HEAPU8.set(bytes, ptr);
    HEAP32[lengthPtr >> 2] = bytes.length;
    return ptr;
  },

  // ---- the desktop shell's durable store of journals (web_database.cpp) ----

  korvel_shell_journals_offered: function () {
    try {
      return typeof window.korvelShellJournals === 'object' && window.webkit && window.webkit.messageHandlers &&
        window.webkit.messageHandlers.korvelJournal ? 1 : 0;
    } catch (e) {
      return 0;
    }
  },

  korvel_shell_journals__deps: ['$korvelCopyText'],
  korvel_shell_journals: function (lengthPtr) {
    var held = window.korvelShellJournals || {};
    var text = '';
    Object.keys(held).forEach(function (k) { text += k + '\0' + held[k] + '\0'; });
    return korvelCopyText(text, lengthPtr);
  },

  // Hands the bytes (as base64; none to remove the key) to the shell, which answers once they are on disk.
  korvel_shell_keep__deps: ['$korvelLatin1'],
  korvel_shell_keep: function (keyPtr, dataPtr, length) {
    var message = { key: UTF8ToString(keyPtr), bytes: null };
    if (length >= 0) {
      message.bytes = btoa(korvelLatin1(dataPtr, length));
    }
    try {
      var sent = window.webkit.messageHandlers.korvelJournal.postMessage(message);
      if (sent && typeof sent.catch === 'function') sent.catch(function () {});
    } catch (e) {
      // The shell is going away: local storage holds the bytes.
    }
  },

  korvel_local_remove: function (keyPtr) {
    try {
      localStorage.removeItem(UTF8ToString(keyPtr));
    } catch (e) {
      // Nothing to remove without local storage.
    }
  },

  // ---- files ----

  // A download given in pieces: each piece is copied out of the program's memory as it comes, and
  // korvel_download_finish saves them as one file under the name, returning the handle of the object
  // address to revoke.
  korvel_download_start__deps: ['$KORVEL'],
  korvel_download_start: function () {
    KORVEL.downloads.push([]);
    return KORVEL.downloads.length - 1;
  },

  korvel_download_add__deps: ['$KORVEL'],
  korvel_download_add: function (handle, dataPtr, length) {
    KORVEL.downloads[handle].push(HEAPU8.slice(dataPtr, dataPtr + length));
  },

  korvel_download_finish__deps: ['$KORVEL', '$korvelSaveBlob'],
  korvel_download_finish: function (handle, namePtr, mimePtr) {
    var blob = new Blob(KORVEL.downloads[handle], { type: UTF8ToString(mimePtr) });
    KORVEL.downloads[handle] = null;
    return korvelSaveBlob(blob, UTF8ToString(namePtr));
  },

  korvel_download_drop__deps: ['$KORVEL'],
  korvel_download_drop: function (handle) {
    KORVEL.downloads[handle] = null;
  },

  korvel_download_blob__deps: ['$KORVEL', '$korvelSaveBlob'],
  korvel_download_blob: function (blobHandle, namePtr) {
    return korvelSaveBlob(KORVEL.blobs[blobHandle], UTF8ToString(namePtr));
  },

  $korvelSaveBlob__deps: ['$KORVEL'],
  $korvelSaveBlob: function (blob, name) {
    var url = URL.createObjectURL(blob);
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    KORVEL.urls.push(url);
    return KORVEL.urls.length - 1;
  },

  korvel_revoke_url__deps: ['$KORVEL'],
  korvel_revoke_url: function (handle) {
    if (KORVEL.urls[handle]) URL.revokeObjectURL(KORVEL.urls[handle]);
    KORVEL.urls[handle] = null;
  },

  korvel_release_blob__deps: ['$KORVEL'],
  korvel_release_blob: function (handle) {
    KORVEL.blobs[handle] = null;
  },

  // Encodes a canvas as PNG; answers korvel_png_encoded(token, blob handle or -1).
  korvel_encode_png__deps: ['$KORVEL'],
  korvel_encode_png: function (surfaceHandle, token) {
    var canvas = KORVEL.canvases[surfaceHandle];
    if (!canvas) {
      setTimeout(function () { _korvel_png_encoded(token, -1); });
      return;
    }
    canvas.toBlob(function (blob) {
      if (!blob) {
        _korvel_png_encoded(token, -1);
        return;
      }
      KORVEL.blobs.push(blob);
      _korvel_png_encoded(token, KORVEL.blobs.length - 1);
    }, 'image/png');
  },

  // A canvas's picture as a JPEG data URL, copied into the program's memory (freed by the caller).
  korvel_picture_url__deps: ['$KORVEL', '$korvelCopyText'],
  korvel_picture_url: function (surfaceHandle, quality, lengthPtr) {
    var canvas = KORVEL.canvases[surfaceHandle];
    if (!canvas) return 0;
    var url;
    try {
      url = canvas.toDataURL('image/jpeg', quality);
    } catch (e) {
      return 0;
    }
    if (url.indexOf('data:image/') !== 0) return 0;
    return korvelCopyText(url, lengthPtr);
  },

  // ---- document of the chrome (web_dom.cpp) ----

  $korvelKeep__deps: ['$KORVEL'],
  $korvelKeep: function (node) {
    var h = KORVEL.freeElements.length ? KORVEL.freeElements.pop() : KORVEL.elements.length;
    KORVEL.elements[h] = node;
    return h;
  },

  // Handles -1 and -2 stand for the window and the document.
  $korvelNode__deps: ['$KORVEL'],
  $korvelNode: function (h) {
    if (h === -1) return window;
    if (h === -2) return document;
    return KORVEL.elements[h];
  },

  korvel_dom_create__deps: ['$korvelKeep'],
  korvel_dom_create: function (tagPtr, svg) {
    var tag = UTF8ToString(tagPtr);
    return korvelKeep(svg ? document.createElementNS('http://www.w3.org/2000/svg', tag) : document.createElement(tag));
  },

  korvel_dom_by_id__deps: ['$korvelKeep'],
  korvel_dom_by_id: function (idPtr) {
    var node = document.getElementById(UTF8ToString(idPtr));
    return node ? korvelKeep(node) : -1;
  },

  korvel_dom_body__deps: ['$korvelKeep'],
  korvel_dom_body: function () {
    return korvelKeep(document.body);
  },

  // Forgets the handle; the element itself stays wherever it is in the document.
  korvel_dom_release__deps: ['$KORVEL'],
  korvel_dom_release: function (h) {
    if (h < 0 || !KORVEL.elements[h]) return;
    KORVEL.elements[h] = null;
    KORVEL.freeElements.push(h);
  },

  korvel_dom_append__deps: ['$KORVEL'],
  korvel_dom_append: function (parent, child) {
    KORVEL.elements[parent].appendChild(KORVEL.elements[child]);
  },

  korvel_dom_clear__deps: ['$KORVEL'],
  korvel_dom_clear: function (h) {
    var node = KORVEL.elements[h];
    while (node.firstChild) node.removeChild(node.firstChild);
  },

  korvel_dom_class__deps: ['$KORVEL'],
  korvel_dom_class: function (h, namePtr, on) {
    KORVEL.elements[h].classList.toggle(UTF8ToString(namePtr), !!on);
  },

  korvel_dom_text__deps: ['$KORVEL'],
  korvel_dom_text: function (h, textPtr) {
    KORVEL.elements[h].textContent = UTF8ToString(textPtr);
  },

  korvel_dom_attr__deps: ['$KORVEL'],
  korvel_dom_attr: function (h, namePtr, valuePtr) {
    KORVEL.elements[h].setAttribute(UTF8ToString(namePtr), UTF8ToString(valuePtr));
  },

  korvel_dom_remove_attr__deps: ['$KORVEL'],
  korvel_dom_remove_attr: function (h, namePtr) {
    KORVEL.elements[h].removeAttribute(UTF8ToString(namePtr));
  },

  korvel_dom_style__deps: ['$KORVEL'],
  korvel_dom_style: function (h, propPtr, valuePtr) {
    KORVEL.elements[h].style.setProperty(UTF8ToString(propPtr), UTF8ToString(valuePtr));
  },

  // The program's own icon markup; inside an svg element it is read as SVG.
  korvel_dom_markup__deps: ['$KORVEL'],
  korvel_dom_markup: function (h, markupPtr) {
    KORVEL.elements[h].innerHTML = UTF8ToString(markupPtr);
  },

  korvel_dom_set_value__deps: ['$KORVEL'],
  korvel_dom_set_value: function (h, valuePtr) {
    KORVEL.elements[h].value = UTF8ToString(valuePtr);
  },

  // Answers the value's length in UTF-8 bytes, writing it (with a terminating zero) only when it fits.
  korvel_dom_value__deps: ['$KORVEL'],
  korvel_dom_value: function (h, out, capacity) {
    var v = KORVEL.elements[h].value;
    v = v === undefined || v === null ? '' : String(v);
    var n = lengthBytesUTF8(v);
    if (n < capacity) stringToUTF8(v, out, capacity);
    return n;
  },

  korvel_dom_set_checked__deps: ['$KORVEL'],
  korvel_dom_set_checked: function (h, on) {
    KORVEL.elements[h].checked = !!on;
  },

  korvel_dom_checked__deps: ['$KORVEL'],
  korvel_dom_checked: function (h) {
    return KORVEL.elements[h].checked ? 1 : 0;
  },

  korvel_dom_set_disabled__deps: ['$KORVEL'],
  korvel_dom_set_disabled: function (h, on) {
    KORVEL.elements[h].disabled = !!on;
  },

  // The platform picker of a colour input; browsers without showPicker open it on a click.
  korvel_dom_show_picker__deps: ['$KORVEL'],
  korvel_dom_show_picker: function (h) {
    var input = KORVEL.elements[h];
    try {
      if (typeof input.showPicker === 'function') {
        input.showPicker();
        return;
      }
    } catch (e) {
      // Refused (no user activation, say): fall back to a click below.
    }
    input.click();
  },

  // Flags: 1 passive, 2 capture. Each event goes to korvel_dom_event(listener, depth, pointer type
  // (korvelPointerType), detail) while it sits on the stack of running events, where korvel_dom_event_*
  // find it by depth.
  korvel_dom_listen__deps: ['$KORVEL', '$korvelNode', '$korvelPointerType'],
  korvel_dom_listen: function (target, typePtr, id, flags) {
    var node = korvelNode(target);
    var type = UTF8ToString(typePtr);
    var fn = function (e) {
      var code = korvelPointerType(e);
      var detail = typeof e.detail === 'number' ? e.detail | 0 : 0;
      KORVEL.events.push(e);
      try {
        _korvel_dom_event(id, KORVEL.events.length - 1, code, detail);
      } finally {
        KORVEL.events.pop();
      }
    };
    var capture = (flags & 2) !== 0;
    node.addEventListener(type, fn, { passive: (flags & 1) !== 0, capture: capture });
    KORVEL.listeners[id] = { node: node, type: type, fn: fn, capture: capture };
  },

  korvel_dom_unlisten__deps: ['$KORVEL'],
  korvel_dom_unlisten: function (id) {
    var l = KORVEL.listeners[id];
    if (!l) return;
    l.node.removeEventListener(l.type, l.fn, { capture: l.capture });
    delete KORVEL.listeners[id];
  },

  korvel_dom_event_prevent__deps: ['$KORVEL'],
  korvel_dom_event_prevent: function (depth) {
    if (KORVEL.events[depth]) KORVEL.events[depth].preventDefault();
  },

  korvel_dom_event_stop__deps: ['$KORVEL'],
  korvel_dom_event_stop: function (depth) {
    if (KORVEL.events[depth]) KORVEL.events[depth].stopPropagation();
  },

  // The key of a key event (empty for other events, or a key name too long for `capacity`).
  korvel_dom_event_key__deps: ['$KORVEL'],
  korvel_dom_event_key: function (depth, out, capacity) {
    var e = KORVEL.events[depth];
    var key = e && typeof e.key === 'string' ? e.key : '';
    HEAPU8[out] = 0;
    if (lengthBytesUTF8(key) < capacity) stringToUTF8(key, out, capacity);
  },

  korvel_dom_event_within__deps: ['$KORVEL'],
  korvel_dom_event_within: function (depth, h) {
    var e = KORVEL.events[depth], node = KORVEL.elements[h];
    return e && node && e.target instanceof Node && node.contains(e.target) ? 1 : 0;
  },

  // Whether the focus is in a single-line text field inside the element.
  korvel_dom_text_focus_within__deps: ['$KORVEL'],
  korvel_dom_text_focus_within: function (h) {
    var node = KORVEL.elements[h], active = document.activeElement;
    if (!node || !active || active.tagName !== 'INPUT' || !node.contains(active)) return 0;
    var type = (active.getAttribute('type') || 'text').toLowerCase();
    return ['text', 'search', 'url', 'tel', 'email', 'password'].indexOf(type) >= 0 ? 1 : 0;
  },

  korvel_dom_focus__deps: ['$KORVEL'],
  korvel_dom_focus: function (h) {
    var node = KORVEL.elements[h];
    if (node && typeof node.focus === 'function') node.focus();
  },

  // A handle on the focused element; -1 when the focus is nowhere or on the body.
  korvel_dom_focused__deps: ['$korvelKeep'],
  korvel_dom_focused: function () {
    var active = document.activeElement;
    return active && active !== document.body ? korvelKeep(active) : -1;
  },

  // A new window with no referrer and no handle back to this one.
  korvel_dom_open_external: function (urlPtr) {
    window.open(UTF8ToString(urlPtr), '_blank', 'noopener,noreferrer');
  },

  korvel_dom_toggle_fullscreen: function () {
    var ignore = function () {};
    try {
      var doc = document, root = document.documentElement, p;
      if (doc.fullscreenElement || doc.webkitFullscreenElement) {
        p = doc.exitFullscreen ? doc.exitFullscreen() : doc.webkitExitFullscreen();
      } else {
        p = root.requestFullscreen ? root.requestFullscreen() : root.webkitRequestFullscreen();
      }
      if (p && typeof p.catch === 'function') p.catch(ignore);
    } catch (e) {
      // A refused request changes nothing.
    }
  },

  korvel_dom_click__deps: ['$KORVEL'],
  korvel_dom_click: function (h) {
    if (KORVEL.elements[h]) KORVEL.elements[h].click();
  },

  // Makes a canvas of the surface table an element of the chrome as well (the library's glyph previews).
  korvel_canvas_element__deps: ['$KORVEL', '$korvelKeep'],
  korvel_canvas_element: function (handle) {
    return KORVEL.canvases[handle] ? korvelKeep(KORVEL.canvases[handle]) : -1;
  },

  // ---- the microphone (web_audio_input.cpp) ----

  // Asks for audio-only capture with the browser's voice processing off, and feeds it to an analyser of
  // blocks of `blockSize` samples (the program's AUDIO_BLOCK, audio/audio_engine.h) that is connected to
  // nothing else. The audio context is made at once, inside the user's action, since a
  // browser starts audio only then. A failure of any step answers its outcome (js_api.h), releasing what
  // was obtained, and is not logged (the program tells the user). Inside the desktop shell the shell asks
  // the user itself (korvelMicrophone) before the page asks the web view: the view would remember a
  // refusal for as long as the page lives and refuse every later request without a question, so a refusal
  // stays the shell's and the next choice of a sound tool asks again. No microphone at all is told
  // without a question.
  korvel_audio_start__deps: ['$KORVEL'],
  korvel_audio_start: function (token, blockSize) {
    var stream = null, context = null;
    var finish = function (outcome) {
      if (stream) stream.getTracks().forEach(function (t) { t.stop(); });
      if (context && typeof context.close === 'function') context.close().catch(function () {});
      _korvel_audio_started(token, outcome);
    };
    var outcomeOf = function (error) {
      var name = error && error.name;
      if (name === 'NotFoundError' || name === 'DevicesNotFoundError' || name === 'OverconstrainedError') return 2;
      if (name === 'NotAllowedError' || name === 'PermissionDeniedError' || name === 'SecurityError') return 3;
      return 0;
    };
    try {
      var Context = window.AudioContext || window.webkitAudioContext;
      var media = navigator.mediaDevices;
      if (!Context || !media || typeof media.getUserMedia !== 'function') {
        setTimeout(function () { finish(0); }, 0);
        return;
      }
      context = new Context();
      var handlers = window.webkit && window.webkit.messageHandlers;
      var shell = handlers && handlers.korvelMicrophone;
      var asked = Promise.resolve(true);
      if (shell) {
        var listed = typeof media.enumerateDevices === 'function' ? media.enumerateDevices() : Promise.resolve(null);
        asked = listed.catch(function () { return null; }).then(function (devices) {
          if (devices && !devices.some(function (d) { return d.kind === 'audioinput'; })) {
            throw { name: 'NotFoundError' };
          }
          return shell.postMessage('ask');
        });
      }
      asked.then(function (allowed) {
        if (allowed !== true) throw { name: 'NotAllowedError' };
        return media.getUserMedia({
          audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
          video: false,
        });
      }).then(function (s) {
        stream = s;
        return context.resume();
      }).then(function () {
        var source = context.createMediaStreamSource(stream);
        var analyser = context.createAnalyser();
        analyser.fftSize = blockSize;
        analyser.smoothingTimeConstant = 0.1;
        source.connect(analyser);
        KORVEL.audio = { stream: stream, context: context, source: source, analyser: analyser };
        _korvel_audio_started(token, 1);
      }).catch(function (error) { finish(outcomeOf(error)); });
    } catch (e) {
      setTimeout(function () { finish(0); }, 0);
    }
  },

  // Ends the capture: its tracks stopped (the browser's recording mark goes out) and the graph closed.
  korvel_audio_stop__deps: ['$KORVEL'],
  korvel_audio_stop: function () {
    var audio = KORVEL.audio;
    KORVEL.audio = null;
    if (!audio) return;
    audio.stream.getTracks().forEach(function (t) { t.stop(); });
    try { audio.source.disconnect(); } catch (e) {}
    if (typeof audio.context.close === 'function') audio.context.close().catch(function () {});
  },

  // The analyser's latest block written straight into WebAssembly memory; 0 while no capture runs.
  korvel_audio_samples__deps: ['$KORVEL'],
  korvel_audio_samples: function (out, length) {
    var audio = KORVEL.audio;
    if (!audio) return 0;
    audio.analyser.getFloatTimeDomainData(HEAPF32.subarray(out >> 2, (out >> 2) + length));
    return 1;
  },

  korvel_audio_rate__deps: ['$KORVEL'],
  korvel_audio_rate: function () {
    return KORVEL.audio ? KORVEL.audio.context.sampleRate : 0;
  },

  // ---- files the user chose or dropped (web_user_files.cpp) ----

  // The files of a file chooser (source 0: element handle) or of the drop being dispatched (source 1: event
  // depth), listed as NUL-terminated fields, four per file: handle, size in bytes, media type, name. A drop
  // from the desktop shell also lists the files the shell did not hand over (korvelSkipped, with handle 0:
  // no content to read).
  korvel_files_list__deps: ['$KORVEL', '$korvelCopyText'],
  korvel_files_list: function (source, ref, lengthPtr) {
    var list = null, skipped = null, text = '';
    if (source === 0) {
      list = KORVEL.elements[ref] ? KORVEL.elements[ref].files : null;
    } else {
      var e = KORVEL.events[ref];
      list = e && e.dataTransfer ? e.dataTransfer.files : null;
      skipped = e && Array.isArray(e.korvelSkipped) ? e.korvelSkipped : null;
    }
    for (var i = 0; list && i < list.length; i++) {
      var h = KORVEL.nextFile++;
      KORVEL.files[h] = list[i];
      text += h + '\0' + list[i].size + '\0' + (list[i].type || '') + '\0' + list[i].name + '\0';
    }
    for (var j = 0; skipped && j < skipped.length; j++) {
      var f = skipped[j] || {};
      text += '0\0' + (Number(f.size) || 0) + '\0' + String(f.type || '') + '\0' + String(f.name || '') + '\0';
    }
    return korvelCopyText(text, lengthPtr);
  },

  // Reads a file as text (mode 0), as a data URL (mode 1) or as bytes (mode 2); answers
  // korvel_file_read_done(token, bytes, length) with bytes the caller frees, or with length -1 when the read
  // failed.
  korvel_file_read__deps: ['$KORVEL', 'malloc'],
  korvel_file_read: function (handle, mode, token) {
    var file = KORVEL.files[handle];
    var fail = function () { _korvel_file_read_done(token, 0, -1); };
    if (!file || typeof FileReader !== 'function') {
      setTimeout(fail, 0);
      return;
    }
    var reader = new FileReader();
    reader.onload = function () {
      var result = reader.result;
      if (mode === 2 && result instanceof ArrayBuffer) {
        var bytes = new Uint8Array(result);
        var copy = _malloc(bytes.length + 1);
        if (!copy) return fail();
        HEAPU8.set(bytes, copy);
        _korvel_file_read_done(token, copy, bytes.length);
        return;
      }
      if (typeof result !== 'string') return fail();
      var n = lengthBytesUTF8(result);
      var out = _malloc(n + 1);
      if (!out) return fail();
      stringToUTF8(result, out, n + 1);
      _korvel_file_read_done(token, out, n);
    };
    reader.onerror = fail;
    reader.onabort = fail;
    try {
      if (mode === 1) reader.readAsDataURL(file);
      else if (mode === 2) reader.readAsArrayBuffer(file);
      else reader.readAsText(file);
    } catch (e) {
      setTimeout(fail, 0);
    }
  },

  // Read from the file's stream, not from a slice of it: WebKit stalls the page for hundreds of milliseconds
  // on the first slice of a large file held in memory (as the desktop shell's dropped files are).
  korvel_file_read_slice__deps: ['$KORVEL', 'malloc'],
  korvel_file_read_slice: function (handle, begin, end, token) {
    var file = KORVEL.files[handle];
    var failed = false;
    var fail = function () {
      if (failed) return;
      failed = true;
      _korvel_file_read_done(token, 0, -1);
    };
    if (!file || typeof file.stream !== 'function') {
      setTimeout(fail, 0);
      return;
    }
    var out = new Uint8Array(Math.max(0, Math.min(end, file.size) - begin));
    var at = 0;      // bytes of the stream passed
    var filled = 0;  // bytes of `out` written
    var reader;
    try {
      reader = file.stream().getReader();
    } catch (e) {
      setTimeout(fail, 0);
      return;
    }
    var finish = function () {
      reader.cancel().catch(function () {});
      var copy = _malloc(filled + 1);
      if (!copy) return fail();
      HEAPU8.set(out.subarray(0, filled), copy);
      _korvel_file_read_done(token, copy, filled);
    };
    var next = function () {
      if (filled >= out.length) return finish();
      reader.read().then(function (step) {
        if (step.done) return finish();
        var chunk = step.value;
        var from = Math.max(0, begin - at);
        var take = Math.min(chunk.length - from, out.length - filled);
        if (take > 0) {
          out.set(chunk.subarray(from, from + take), filled);
          filled += take;
        }
        at += chunk.length;
        next();
      }, fail);
    };
    next();
  },

  // Unpacks the file through DecompressionStream, giving up past maxBytes unpacked. The stream unpacks each
  // piece written to it at once, so the file is written in small slices: gzip makes at most about a
  // thousand times its input, and one slice then makes a megabyte or two, never the gigabytes a whole file
  // of a few kilobytes can.
  korvel_file_read_gunzipped__deps: ['$KORVEL', 'malloc'],
  korvel_file_read_gunzipped: function (handle, maxBytes, token) {
    var file = KORVEL.files[handle];
    var stopped = false;
    var fail = function () {
      if (stopped) return;
      stopped = true;
      _korvel_file_read_done(token, 0, -1);
    };
    var writer, reader;
    try {
      var stream = new DecompressionStream('gzip');
      writer = stream.writable.getWriter();
      reader = stream.readable.getReader();
    } catch (e) {
      setTimeout(fail, 0);
      return;
    }
    var chunks = [];
    var total = 0;
    var pump = function () {
      reader.read().then(function (step) {
        if (stopped) return;
        if (step.done) {
          var bytes = new Uint8Array(total);
          var at = 0;
          chunks.forEach(function (c) { bytes.set(c, at); at += c.length; });
          var text = new TextDecoder().decode(bytes);
          var n = lengthBytesUTF8(text);
          var out = _malloc(n + 1);
          if (!out) return fail();
          stringToUTF8(text, out, n + 1);
          stopped = true;
          _korvel_file_read_done(token, out, n);
          return;
        }
        total += step.value.length;
        if (total > maxBytes) {
          fail();
          writer.abort().catch(function () {});
          reader.cancel().catch(function () {});
          return;
        }
        chunks.push(step.value);
        pump();
      }, fail);
    };
    pump();
    var SLICE = 2048;
    Promise.resolve().then(function () { return file.arrayBuffer(); }).then(function (buffer) {
      var bytes = new Uint8Array(buffer);
      var at = 0;
      var feed = function () {
        if (stopped) return;
        if (at >= bytes.length) {
          writer.close().catch(fail);
          return;
        }
        var slice = bytes.slice(at, at + SLICE);
        at += SLICE;
        writer.write(slice).then(feed, fail);
      };
      feed();
    }, fail);
  },

  korvel_file_release__deps: ['$KORVEL'],
  korvel_file_release: function (handle) {
    delete KORVEL.files[handle];
  },

  korvel_console_warn: function (messagePtr) {
    console.warn(UTF8ToString(messagePtr));
  },

  // ---- the editor lock (web_editor_lock.cpp) ----

  korvel_lock_supported: function () {
    try {
      var locks = typeof navigator !== 'undefined' ? navigator.locks : null;
      return locks && typeof locks.request === 'function' ? 1 : 0;
    } catch (e) {
      return 0;
    }
  },

  // Mode 0: only if available, 1: wait in line (withdrawable), 2: steal. Answers
  // korvel_lock_answer(ticket, outcome): 0 refused, 1 granted (held until korvel_lock_release), 2 lost
  // (stolen while held). A withdrawn request is not answered.
  // The lock later requests and asks concern: one per drawing. Pages of earlier builds used 'korvel-editor'.
  korvel_lock_select__deps: ['$KORVEL'],
  korvel_lock_select: function (namePtr) {
    KORVEL.lockName = UTF8ToString(namePtr);
  },

  korvel_lock_request__deps: ['$KORVEL'],
  korvel_lock_request: function (ticket, mode) {
    var entry = { controller: null, release: null, held: false };
    KORVEL.locks[ticket] = entry;
    var options = {};
    if (mode === 0) options.ifAvailable = true;
    if (mode === 2) options.steal = true;
    if (mode === 1 && typeof AbortController === 'function') {
      entry.controller = new AbortController();
      options.signal = entry.controller.signal;
    }
    navigator.locks.request(KORVEL.lockName, options, function (lock) {
      if (!lock) {
        delete KORVEL.locks[ticket];
        _korvel_lock_answer(ticket, 0);
        return undefined;
      }
      entry.held = true;
      return new Promise(function (resolve) {
        entry.release = resolve;
        _korvel_lock_answer(ticket, 1);
      });
    }).then(function () {}, function () {
      // Withdrawn while waiting, or stolen while held.
      delete KORVEL.locks[ticket];
      if (entry.held) {
        entry.held = false;
        _korvel_lock_answer(ticket, 2);
      }
    });
  },

  korvel_lock_withdraw__deps: ['$KORVEL'],
  korvel_lock_withdraw: function (ticket) {
    var entry = KORVEL.locks[ticket];
    if (entry && !entry.held && entry.controller) entry.controller.abort();
  },

  korvel_lock_release__deps: ['$KORVEL'],
  korvel_lock_release: function (ticket) {
    var entry = KORVEL.locks[ticket];
    if (!entry || !entry.release) return;
    entry.held = false;
    delete KORVEL.locks[ticket];
    entry.release();
  },

  korvel_channel_open__deps: ['$KORVEL'],
  korvel_channel_open: function () {
    if (typeof BroadcastChannel !== 'function') return;
    KORVEL.channel = new BroadcastChannel('korvel-editor');
    KORVEL.channel.onmessage = function (e) {
      // A request to hand over the lock of the drawing this page has open; others are not this page's.
      if (e.data && e.data.handOver === KORVEL.lockName) _korvel_lock_asked();
    };
  },

  korvel_channel_ask__deps: ['$KORVEL'],
  korvel_channel_ask: function () {
    if (KORVEL.channel) KORVEL.channel.postMessage({ handOver: KORVEL.lockName });
  },

  // ---- page lifecycle ----

  korvel_page_hide_listen: function () {
    var flush = function () { _korvel_page_hidden(); };
    // beforeunload comes first when a window closes, leaving the write the most time; the others cover
    // pages that are hidden or discarded without it. A flush with nothing pending does nothing.
    window.addEventListener('beforeunload', flush);
    window.addEventListener('pagehide', flush);
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'hidden') flush();
    });
  },

  // ---- offline worker of the installable web build ----

  // Registers /sw.js once the load event has fired, when the browser has service workers and the page does
  // not run inside the desktop shell (whose bridge object is then present: its files are already local, and
  // a cache there could only serve stale files after an update). Failures only mean no offline use.
  korvel_register_offline_worker: function () {
    try {
      if (!('serviceWorker' in navigator) || !navigator.serviceWorker || 'korvelShell' in window) return;
    } catch (e) {
      return;
    }
    var register = function () {
      try {
        navigator.serviceWorker.register('/sw.js').catch(function () {});
      } catch (e) {
        // Ignored, as a refused registration is.
      }
    };
    if (document.readyState === 'complete') register();
    else window.addEventListener('load', register, { once: true });
  },
});
