// The page around the game: the canvas scaled with its 16:10 shape, keys kept from the page,
// the sound notice, fullscreen, files kept in the browser's storage (score tables and added
// worlds), the figures for the benchmark, and the farewell.
// Runs inside the game's script before the game starts (emscripten --pre-js), so it can use the
// runtime's FS, addRunDependency and removeRunDependency.

(function () {
  var stage = document.getElementById('stage');
  var canvas = document.getElementById('canvas');
  var bar = document.getElementById('bar');
  var notice = document.getElementById('notice');
  var soundNote = document.getElementById('sound');
  var again = document.getElementById('again');
  var worldFile = document.getElementById('worldfile');
  var playDir = '/play';
  var addedDir = '/play/world/added';
  var replayDir = '/play/replays';

  // Lines the game prints go to the console and into a short log the tests read.
  var log = [];
  function line(text) {
    console.log(text);
    log.push(text);
    if (log.length > 500) log.shift();
  }
  function say(text) { notice.textContent = text; }
  var noticeTimer = 0;
  function sayFor(text, ms) {
    say(text);
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(function () { say(''); }, ms);
  }

  Module.canvas = canvas;
  Module.print = line;
  Module.printErr = line;
  Module.g2Log = log;
  Module.setStatus = function (text) { say(text || ''); };
  Module.onRuntimeInitialized = function () {
    say('');
    document.getElementById('addworld').disabled = false;
    canvas.focus();
  };
  Module.onAbort = function (what) { say('The game stopped: ' + what); };

  // The canvas keeps its 640 x 400 pixels; it is shown as large as the page allows with the
  // controls line below it, in the 16:10 shape, each pixel a sharp block.
  function fit() {
    var w = stage.clientWidth;
    var h = stage.clientHeight - bar.offsetHeight;
    var width = Math.max(160, Math.floor(Math.min(w, h * 1.6)));
    canvas.style.width = width + 'px';
    canvas.style.height = Math.round(width / 1.6) + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', function () { fit(); canvas.focus(); });
  fit();

  // Keys the game plays with never scroll the page, move the focus or press a focused button.
  var gameKeys = {
    ArrowUp: 1, ArrowDown: 1, ArrowLeft: 1, ArrowRight: 1, Space: 1, Tab: 1, Backspace: 1,
    Enter: 1, NumpadEnter: 1, ControlLeft: 1, ShiftLeft: 1, AltLeft: 1, F11: 1
  };
  function keepKey(e) {
    if (gameKeys[e.code]) e.preventDefault();
  }
  window.addEventListener('keydown', keepKey, true);
  window.addEventListener('keyup', keepKey, true);
  canvas.addEventListener('mousedown', function () { canvas.focus(); });

  Module.g2ToggleFullscreen = function () {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(function (e) { sayFor('Fullscreen refused: ' + e.message, 3000); });
    }
  };
  document.getElementById('fullscreen').addEventListener('click', function () {
    Module.g2ToggleFullscreen();
    canvas.focus();
  });

  // The sound notice stays until the browser lets the audio run.
  var interacted = false;
  ['keydown', 'mousedown', 'touchstart'].forEach(function (type) {
    window.addEventListener(type, function () { interacted = true; }, true);
  });
  var over = false;
  setInterval(function () {
    if (over) return;
    var sdl = Module.SDL2;
    var context = sdl && sdl.audioContext;
    soundNote.hidden = context ? context.state === 'running' : interacted;
    watchAudio();
  }, 250);

  // Audio work per second of sound, measured around SDL's audio callback.
  var audio = { busy: 0, seconds: 0 };
  function watchAudio() {
    var node = Module.SDL2 && Module.SDL2.audio && Module.SDL2.audio.scriptProcessorNode;
    if (!node || node.g2Watched) return;
    var process = node.onaudioprocess;
    node.onaudioprocess = function (e) {
      var t = performance.now();
      process(e);
      audio.busy += performance.now() - t;
      audio.seconds += e.outputBuffer.duration;
    };
    node.g2Watched = true;
  }

  // Figures for the benchmark page and the tests, read from inside the running game.
  Module.g2Figures = function () {
    function call(name) { return Module['_' + name] ? Module['_' + name]() : -1; }
    var context = Module.SDL2 && Module.SDL2.audioContext;
    return {
      firstFrameMs: call('web_first_frame_ms'),
      presentsPer10s: call('web_presents_per_10s'),
      cpuPerFrameMs: call('web_cpu_per_frame_ms'),
      cpuPerFrameMaxMs: call('web_cpu_per_frame_max_ms'),
      audioState: context ? context.state : 'none',
      audioBlocks: call('web_audio_blocks'),
      audioLoudest: call('web_audio_loudest'),
      audioMsPerSecond: audio.seconds > 0 ? audio.busy / audio.seconds : -1,
      kept: Module.g2Kept || 0
    };
  };

  Module.g2RestartFigures = function () {
    if (Module._web_restart_figures) Module._web_restart_figures();
    audio.busy = 0;
    audio.seconds = 0;
  };

  // Files kept in the browser's storage (IndexedDB): every score table the game saves, its
  // settings, its replays, and every world or song added with the button, by their paths. A file
  // is deleted only when the game removes it (an old replay);
  // a put that fails leaves the stored copy as it was. When the stored files could not be read
  // at start, nothing is written for the whole visit, so a default table never replaces a saved
  // one.
  var storage = { db: null, usable: false, told: false };
  var dbName = 'glimber2';
  var storeName = 'files';

  // The absolute, normalised form of a path the game gives (relative ones are in /play), or ''
  // for one that climbs out of /play.
  function playPath(path) {
    var parts = (path.charAt(0) === '/' ? path : playDir + '/' + path).split('/');
    var kept = [];
    for (var i = 0; i < parts.length; ++i) {
      if (parts[i] === '' || parts[i] === '.') continue;
      if (parts[i] === '..') return '';
      kept.push(parts[i]);
    }
    var full = '/' + kept.join('/');
    return full.indexOf(playDir + '/') === 0 ? full : '';
  }
  // Stored paths that may be written back at start: score tables and the settings in /play, and
  // added files.
  function restorable(path) {
    var name = path.substring(path.lastIndexOf('/') + 1);
    var dir = path.substring(0, path.lastIndexOf('/'));
    if (!safeName(name)) return false;
    return (dir === playDir && (/\.REC$/.test(name) || name === 'settings.ini')) || dir === addedDir ||
      (dir === replayDir && /\.(g2r|links)$/.test(name));
  }
  function safeName(name) { return /^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$/.test(name); }

  function openStore(done) {
    var request;
    try {
      request = indexedDB.open(dbName, 1);
    } catch (e) {
      done(null, e);
      return;
    }
    request.onupgradeneeded = function () { request.result.createObjectStore(storeName); };
    request.onsuccess = function () { done(request.result, null); };
    request.onerror = function () { done(null, request.error); };
  }

  function keep(path, data, what) {
    if (!storage.usable) {
      if (!storage.told) line('Browser storage not usable: ' + what + ' is kept only until the page closes');
      storage.told = true;
      return;
    }
    try {
      var tx = storage.db.transaction(storeName, 'readwrite');
      tx.objectStore(storeName).put(data, path);
      tx.oncomplete = function () { Module.g2Kept = (Module.g2Kept || 0) + 1; };
      tx.onabort = function () {
        line('Could not keep ' + what + ' in the browser storage (' + tx.error + '); the stored copy is unchanged');
      };
    } catch (e) {
      line('Could not keep ' + what + ' in the browser storage (' + e + '); the stored copy is unchanged');
    }
  }

  // Called by the game right after it saved a score table or its settings.
  Module.g2KeepFile = function (path) {
    var full = playPath(path);
    if (!full || !restorable(full)) return;
    var data;
    try {
      data = FS.readFile(full);
    } catch (e) {
      line('Could not read ' + full + ' to keep it: ' + e);
      return;
    }
    keep(full, data, full);
  };

  // Called by the game right after it removed a file it had kept (an old replay).
  Module.g2ForgetFile = function (path) {
    var full = playPath(path);
    if (!full || !restorable(full) || !storage.usable) return;
    try {
      storage.db.transaction(storeName, 'readwrite').objectStore(storeName).delete(full);
    } catch (e) {
      line('Could not drop ' + full + ' from the browser storage: ' + e);
    }
  };

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdirTree(addedDir);
    FS.mkdirTree(replayDir);
    FS.chdir(playDir);
    addRunDependency('g2-storage');
    var finished = false;
    function finish(note) {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      if (note) line(note);
      removeRunDependency('g2-storage');
    }
    var timer = setTimeout(function () {
      finish('Browser storage did not answer: score tables and added worlds last only until the page closes');
    }, 5000);
    openStore(function (db, error) {
      if (!db) {
        finish('Browser storage unavailable (' + error + '): score tables and added worlds last only until the page closes');
        return;
      }
      try {
        var tx = db.transaction(storeName, 'readonly');
        var store = tx.objectStore(storeName);
        var keys = store.getAllKeys();
        var values = store.getAll();
        tx.oncomplete = function () {
          if (finished) return;
          for (var i = 0; i < keys.result.length; ++i) {
            var path = keys.result[i];
            var data = values.result[i];
            if (typeof path !== 'string' || !restorable(path) || !(data instanceof Uint8Array)) continue;
            try {
              FS.writeFile(path, data);
            } catch (e) {
              line('Could not restore ' + path + ': ' + e);
            }
          }
          storage.db = db;
          storage.usable = true;
          finish('');
        };
        tx.onabort = function () {
          finish('Browser storage could not be read (' + tx.error + '): nothing is written to it this time');
        };
      } catch (e) {
        finish('Browser storage could not be read (' + e + '): nothing is written to it this time');
      }
    });
  });

  // Add a world: .GLD files and their songs go into world/added, where the world browser
  // finds them, and into the browser's storage for later visits.
  var musicTypes = /\.(gld|mid|mod|s3m|it|xm|ogg|mp3|flac)$/i;
  var biggest = 16 * 1024 * 1024;
  var addButton = document.getElementById('addworld');
  addButton.disabled = true;
  addButton.addEventListener('click', function () { worldFile.click(); });
  worldFile.addEventListener('change', function () {
    var files = Array.prototype.slice.call(worldFile.files);
    worldFile.value = '';
    canvas.focus();
    var added = [];
    var refused = [];
    var left = files.length;
    function done() {
      if (--left > 0) return;
      var text = '';
      if (added.length) text += 'Added ' + added.join(', ') + '. Choose LOAD EXTERNAL WORLD in the main menu. ';
      if (refused.length) text += 'Not added: ' + refused.join(', ') + '.';
      sayFor(text, 8000);
    }
    files.forEach(function (file) {
      if (!safeName(file.name) || !musicTypes.test(file.name)) {
        refused.push(file.name + ' (a .GLD world or a song, named with letters, digits, . _ -)');
        done();
        return;
      }
      if (file.size > biggest) {
        refused.push(file.name + ' (larger than 16 MiB)');
        done();
        return;
      }
      file.arrayBuffer().then(function (buffer) {
        var path = addedDir + '/' + file.name;
        var data = new Uint8Array(buffer);
        FS.writeFile(path, data);
        keep(path, data, path);
        added.push(file.name);
        done();
      }, function (e) {
        refused.push(file.name + ' (' + e + ')');
        done();
      });
    });
  });

  // Leaving the game from its menu: its last frame stays, with a way back in.
  Module.g2Farewell = function () {
    over = true;
    again.hidden = false;
    soundNote.hidden = true;
    say('Thanks for playing!');
    again.addEventListener('click', function () { location.reload(); });
    again.focus();
  };
})();
