// The page around the game: the canvas scaled with its 16:10 shape, the touch controls, keys kept
// from the page, the frame waits on the display's refresh, the sound notice, fullscreen, files
// kept in the browser's storage (score tables and added worlds), the figures for the benchmark,
// and the farewell.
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
  // The loading bar: every byte the page fetches (the script, the game's code and its data) out of
  // their sum, known when the site was made. The script has arrived by the time this runs.
  var loadingBar = document.getElementById('loading');
  var sizes = window.g2SiteBytes || {};
  var loaded = {js: sizes.js, wasm: 0, data: 0};
  var fetchTotal = sizes.js + sizes.wasm + sizes.data;
  function showLoading() {
    if (!(fetchTotal > 0)) return;
    var done = loaded.js + Math.min(loaded.wasm, sizes.wasm) + Math.min(loaded.data, sizes.data);
    loadingBar.hidden = done >= fetchTotal;
    loadingBar.firstElementChild.style.width = (100 * done / fetchTotal).toFixed(1) + '%';
  }
  Module.setStatus = function (text) {
    var m = /\((\d+)\/(\d+)\)/.exec(text || '');
    if (m) {
      loaded.data = Number(m[1]);
      showLoading();
      say('Loading...');
      return;
    }
    say(text || '');
  };
  // The game's code, fetched here so its bytes count on the bar as they arrive.
  Module.instantiateWasm = function (imports, receive) {
    fetch(locateWasm()).then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      var reader = response.body && response.body.getReader && response.body.getReader();
      if (!reader) return response.arrayBuffer();
      var parts = [];
      function next() {
        return reader.read().then(function (step) {
          if (step.done) {
            var bytes = new Uint8Array(loaded.wasm);
            var at = 0;
            parts.forEach(function (p) { bytes.set(p, at); at += p.length; });
            return bytes.buffer;
          }
          parts.push(step.value);
          loaded.wasm += step.value.length;
          showLoading();
          return next();
        });
      }
      return next();
    }).then(function (buffer) {
      return WebAssembly.instantiate(buffer, imports);
    }).then(function (result) {
      receive(result.instance, result.module);
    }).catch(function (e) {
      say('The game could not be loaded: ' + e);
    });
    return {};
  };
  function locateWasm() { return Module.locateFile ? Module.locateFile('glimber2.wasm', '') : 'glimber2.wasm'; }
  showLoading();

  Module.onRuntimeInitialized = function () {
    say('');
    loaded.wasm = sizes.wasm;
    loaded.data = sizes.data;
    showLoading();
    setTimeout(keepOffline, 1000);
    document.getElementById('addworld').disabled = false;
    document.getElementById('manageworlds').disabled = false;
    canvas.focus();
  };
  Module.onAbort = function (what) { say('The game stopped: ' + what); };

  // Touch screens get the touch controls: from the start when the browser reports touch points or
  // a coarse pointer, and from the first touch otherwise.
  var touchScreen = false;
  function useTouch() {
    if (touchScreen) return;
    touchScreen = true;
    document.body.classList.add('touch');
    soundNote.textContent = 'Tap to start the sound';
    fit();
  }
  if (navigator.maxTouchPoints > 0 || (window.matchMedia && matchMedia('(pointer: coarse)').matches)) {
    document.body.classList.add('touch');
    touchScreen = true;
    soundNote.textContent = 'Tap to start the sound';
  }
  window.addEventListener('touchstart', useTouch, {capture: true, passive: true});

  // The canvas keeps its 640 x 400 pixels; it is shown as large as the page allows beside the
  // touch controls (landscape) or above them (portrait) with the line of hints below it, in the
  // 16:10 shape. When a whole number of screen pixels per game pixel fits (320 x 200 of them), it
  // takes the largest such size, so every game pixel is a sharp block of the same size.
  var dpad = document.getElementById('dpad');
  var game = document.getElementById('game');
  function fit() {
    var w = stage.clientWidth;
    var h = stage.clientHeight;
    var landscape = w >= h;
    document.body.classList.toggle('landscape', landscape);
    document.body.classList.toggle('portrait', !landscape);
    var side = 0;
    var below = 0;
    if (touchScreen) {
      // Thumb-sized controls: the pad about a fifth of the short side, within 110 to 170 px.
      var pad = Math.round(Math.max(110, Math.min(170, Math.min(w, h) * 0.42)));
      stage.style.setProperty('--pad', pad + 'px');
      stage.style.setProperty('--push', Math.round(pad * 0.62) + 'px');
      if (landscape) side = 2 * (pad + 16);
      else below = pad + 24;
    }
    // Twice: the line of hints wraps to the canvas's width, and its height counts.
    for (var pass = 0; pass < 2; ++pass) {
      var availW = Math.max(160, w - side);
      var availH = Math.max(100, h - bar.offsetHeight - below);
      var ratio = window.devicePixelRatio || 1;
      var k = Math.floor(Math.min(availW * ratio / 320, availH * ratio / 200));
      var width = k >= 1 ? k * 320 / ratio : Math.min(availW, availH * 1.6);
      width = Math.max(160, Math.floor(width));
      canvas.style.width = width + 'px';
      canvas.style.height = Math.round(width / 1.6) + 'px';
      bar.style.maxWidth = Math.max(width, touchScreen && landscape ? 0 : w) + 'px';
    }
  }
  window.addEventListener('resize', fit);
  window.addEventListener('orientationchange', function () { setTimeout(fit, 100); });
  document.addEventListener('fullscreenchange', function () { fit(); canvas.focus(); });
  fit();

  // The touch controls reach the game as a controller of player 1 (web_touch): the pad's four
  // directions, PUSH (the A button: Ctrl), PAUSE (Start: Return) and BACK (Back: Escape). Each
  // finger is followed on its own, so a direction and PUSH can be held together.
  var touchControl = {down: 0, left: 1, up: 2, right: 3, push: 4, pause: 5, back: 6};
  var held = {};
  function setControl(name, on) {
    if (!!held[name] === on) return;
    held[name] = on;
    if (Module._web_touch) Module._web_touch(touchControl[name], on ? 1 : 0);
  }
  // The direction of a point on the pad: the axis it leans along most, nothing near the middle.
  var padFingers = {};
  function padDirection(x, y) {
    var r = dpad.getBoundingClientRect();
    var dx = x - (r.left + r.width / 2);
    var dy = y - (r.top + r.height / 2);
    if (Math.max(Math.abs(dx), Math.abs(dy)) < r.width * 0.12) return '';
    if (Math.abs(dx) > Math.abs(dy)) return dx < 0 ? 'left' : 'right';
    return dy < 0 ? 'up' : 'down';
  }
  function showPad() {
    var on = {};
    for (var id in padFingers) if (padFingers[id]) on[padFingers[id]] = true;
    ['up', 'down', 'left', 'right'].forEach(function (d) {
      setControl(d, !!on[d]);
      dpad.querySelector('.' + d).classList.toggle('on', !!on[d]);
    });
  }
  function padFinger(e) {
    e.preventDefault();
    if (e.type === 'pointerdown') {
      try { dpad.setPointerCapture(e.pointerId); } catch (err) {}
    }
    if (e.type === 'pointermove' && !(e.pointerId in padFingers)) return;
    padFingers[e.pointerId] = padDirection(e.clientX, e.clientY);
    showPad();
  }
  function padLift(e) {
    delete padFingers[e.pointerId];
    showPad();
  }
  dpad.addEventListener('pointerdown', padFinger);
  dpad.addEventListener('pointermove', padFinger);
  ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function (type) {
    dpad.addEventListener(type, padLift);
  });
  [['tpush', 'push'], ['tpause', 'pause'], ['tback', 'back']].forEach(function (pair) {
    var button = document.getElementById(pair[0]);
    var fingers = {};
    function update() {
      var any = Object.keys(fingers).length > 0;
      button.classList.toggle('on', any);
      setControl(pair[1], any);
    }
    button.addEventListener('pointerdown', function (e) {
      e.preventDefault();
      try { button.setPointerCapture(e.pointerId); } catch (err) {}
      fingers[e.pointerId] = true;
      update();
    });
    ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function (type) {
      button.addEventListener(type, function (e) {
        delete fingers[e.pointerId];
        update();
      });
    });
    button.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  });
  // A tap on the picture itself is a PUSH: it passes the title and chooses in the menus.
  var canvasTaps = {};
  canvas.addEventListener('pointerdown', function (e) {
    if (e.pointerType !== 'touch') return;
    canvasTaps[e.pointerId] = true;
    setControl('push', true);
  });
  ['pointerup', 'pointercancel'].forEach(function (type) {
    canvas.addEventListener(type, function (e) {
      if (!canvasTaps[e.pointerId]) return;
      delete canvasTaps[e.pointerId];
      if (Object.keys(canvasTaps).length === 0) setControl('push', false);
    });
  });
  // Touches lost with the page's focus let go of everything.
  function releaseAll() {
    padFingers = {};
    canvasTaps = {};
    held = {};
    dpad.querySelectorAll('b').forEach(function (b) { b.classList.remove('on'); });
    document.querySelectorAll('.tbutton').forEach(function (b) { b.classList.remove('on'); });
    if (Module._web_touch_release_all) Module._web_touch_release_all();
  }
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', function () { if (document.hidden) releaseAll(); });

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
  // Long presses and double taps on the page neither select, zoom nor open menus.
  document.addEventListener('contextmenu', function (e) { if (touchScreen) e.preventDefault(); });

  // The line of hints names the players' keys as set in OPTIONS (the game calls this whenever it
  // applies them): the arrow keys as "Arrows", any other four by name: up/left/down/right.
  Module.g2KeysChanged = function () {
    if (!Module._web_key_name) return;
    function name(player, action) { return UTF8ToString(Module._web_key_name(player, action)); }
    function fill(id, parts) {
      var line = document.getElementById(id);
      line.textContent = '';
      parts.forEach(function (part, i) {
        var element = document.createElement(i % 2 ? 'kbd' : 'span');
        element.textContent = part;
        line.appendChild(element);
      });
    }
    function moves(player) {
      var d = [name(player, 3), name(player, 2), name(player, 1), name(player, 4)];
      return d.join('/') === 'Up/Left/Down/Right' ? 'Arrows' : d.join('/');
    }
    var push = name(0, 0);
    var twoPush = name(0, 6);
    fill('keys1', ['', moves(0), ' move, ', push, ' pushes' + (twoPush !== push ? ' (' : '')]
      .concat(twoPush !== push ? [twoPush, ' with two players)'] : []));
    fill('keys2', ['Player 2: ', moves(1), ', ', name(1, 0), ' pushes']);
    var pause = name(0, 5);
    fill('keys3', pause && pause !== 'none' ? ['', pause, ' pause, ', 'Esc', ' back'] : ['', 'Esc', ' back']);
    fit();
  };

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

  // Browsers start sound only from a gesture: a key, a click, or the end of a tap (touchend and
  // pointerup count; touchstart does not). Every such gesture tries until the sound runs.
  var interacted = false;
  function startSound() {
    interacted = true;
    var context = Module.SDL2 && Module.SDL2.audioContext;
    if (context && context.state !== 'running' && context.state !== 'closed') context.resume().catch(function () {});
  }
  ['keydown', 'mousedown', 'touchend', 'pointerup', 'click'].forEach(function (type) {
    window.addEventListener(type, startSound, true);
  });
  var over = false;
  setInterval(function () {
    if (over) return;
    var sdl = Module.SDL2;
    var context = sdl && sdl.audioContext;
    soundNote.hidden = context ? context.state === 'running' : interacted;
    watchAudio();
  }, 250);

  // The game's frame waits (web_wait_refresh): each ends on the first display refresh within half a
  // refresh of its deadline, found with requestAnimationFrame; g2WokeAt is that refresh's time. A
  // page in the background gets no refreshes, so a timer ends the wait a little later instead.
  // ?pacing=timer waits by timers alone, as the game once did, to compare the two.
  var timerPacing = /[?&]pacing=timer\b/.test(location.search);
  var refresh = 1000 / 60;
  var lastRefresh = -1;
  Module.g2WaitRefresh = function (ms, wake) {
    if (timerPacing) {
      setTimeout(function () { Module.g2WokeAt = performance.now(); wake(); }, ms);
      return;
    }
    var deadline = performance.now() + ms;
    var done = false;
    function finish(at) {
      if (done) return;
      done = true;
      clearTimeout(timer);
      Module.g2WokeAt = at;
      wake();
    }
    function frame(time) {
      if (done) return;
      // The refresh interval, learnt from consecutive refreshes (longer gaps ignored).
      var step = time - lastRefresh;
      if (lastRefresh >= 0 && step > 3 && step < refresh * 1.5) refresh += (step - refresh) * 0.1;
      lastRefresh = time;
      if (time + refresh / 2 >= deadline) finish(time);
      else requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
    var timer = setTimeout(function () { finish(performance.now()); }, ms + 100);
  };

  // Audio work per second of sound, measured around SDL's audio callback.
  // A buffer is late when the browser asks for it after the moment it should start playing.
  var audio = { busy: 0, seconds: 0, late: 0 };
  function watchAudio() {
    var node = Module.SDL2 && Module.SDL2.audio && Module.SDL2.audio.scriptProcessorNode;
    if (!node || node.g2Watched) return;
    var process = node.onaudioprocess;
    var context = Module.SDL2.audioContext;
    node.onaudioprocess = function (e) {
      var t = performance.now();
      if (context && e.playbackTime < context.currentTime) audio.late++;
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
      longestFrameMs: call('web_longest_frame_ms'),
      refreshMs: refresh,
      audioState: context ? context.state : 'none',
      audioBlocks: call('web_audio_blocks'),
      audioLoudest: call('web_audio_loudest'),
      audioMsPerSecond: audio.seconds > 0 ? audio.busy / audio.seconds : -1,
      audioLate: audio.late,
      kept: Module.g2Kept || 0
    };
  };

  Module.g2RestartFigures = function () {
    if (Module._web_restart_figures) Module._web_restart_figures();
    audio.busy = 0;
    audio.seconds = 0;
    audio.late = 0;
  };

  // Files kept in the browser's storage (IndexedDB): every score table the game saves, its
  // settings, its replays, and every world added with the button with its songs, by their paths.
  // Files are deleted only when the game removes them (an old replay) or with the world they
  // belong to; a put that fails leaves the stored copy as it was. When the stored files could not
  // be read at start, nothing is written for the whole visit, so a default table never replaces a
  // saved one.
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
  // Stored paths that may be written back at start: score tables and the settings in /play,
  // replays, and added worlds, each in a folder of its own in world/added with its songs (files added straight
  // into world/added by earlier versions too).
  function restorable(path) {
    var name = path.substring(path.lastIndexOf('/') + 1);
    var dir = path.substring(0, path.lastIndexOf('/'));
    if (!safeName(name)) return false;
    if (dir === playDir) return /\.REC$/.test(name) || name === 'settings.ini';
    if (dir === replayDir) return /\.(g2r|links)$/.test(name);
    if (dir === addedDir) return true;
    var folder = dir.substring(dir.lastIndexOf('/') + 1);
    return dir.substring(0, dir.lastIndexOf('/')) === addedDir && safeName(folder);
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

  // Puts files ({path: bytes}) and deletes others (paths) in one transaction: all or nothing.
  // Returns a promise of '' once stored, or of the reason they were not.
  function store(puts, deletes) {
    if (!storage.usable) return Promise.resolve('the browser storage is not usable');
    return new Promise(function (resolve) {
      try {
        var tx = storage.db.transaction(storeName, 'readwrite');
        var files = tx.objectStore(storeName);
        (deletes || []).forEach(function (path) { files.delete(path); });
        Object.keys(puts).forEach(function (path) { files.put(puts[path], path); });
        tx.oncomplete = function () {
          Module.g2Kept = (Module.g2Kept || 0) + 1;
          resolve('');
        };
        tx.onabort = function () { resolve(String(tx.error || 'the write was refused')); };
      } catch (e) {
        resolve(String(e));
      }
    });
  }

  function keep(path, data, what) {
    if (!storage.usable) {
      if (!storage.told) line('Browser storage not usable: ' + what + ' is kept only until the page closes');
      storage.told = true;
      return;
    }
    var puts = {};
    puts[path] = data;
    store(puts).then(function (why) {
      if (why) line('Could not keep ' + what + ' in the browser storage (' + why + '); the stored copy is unchanged');
    });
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
              FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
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

  // Added worlds. Each chosen .GLD file goes with the songs chosen beside it into a folder of
  // its own in world/added (named after the file), where the world browser finds it and the
  // world finds its songs, and into the browser's storage for later visits. All added files
  // together may take at most 64 MiB (all are loaded on every visit). A file name is letters,
  // digits, '.', '_' and '-', at most 60 characters so that its score table's name (NAME.REC)
  // always fits what is kept; a world named like a built-in one would share its score table, so it
  // is refused.
  var musicTypes = /\.(mid|mod|s3m|it|xm|ogg|mp3|flac)$/i;
  var worldType = /\.gld$/i;
  var addedCap = 64 * 1024 * 1024;
  var addButton = document.getElementById('addworld');
  var manageButton = document.getElementById('manageworlds');
  var panel = document.getElementById('worlds');
  addButton.disabled = true;
  addButton.addEventListener('click', function () { worldFile.click(); });
  function addableName(name) { return /^[A-Za-z0-9][A-Za-z0-9._-]{0,59}$/.test(name); }
  function mib(bytes) { return (bytes / 1048576).toFixed(1) + ' MiB'; }

  // Every file below a folder of the game's file system: [{path, size}].
  function filesBelow(dir) {
    var found = [];
    var names;
    try { names = FS.readdir(dir); } catch (e) { return found; }
    names.forEach(function (name) {
      if (name === '.' || name === '..') return;
      var path = dir + '/' + name;
      var st = FS.stat(path);
      if (FS.isDir(st.mode)) found = found.concat(filesBelow(path));
      else found.push({path: path, size: st.size});
    });
    return found;
  }
  function builtInWorld(name) {
    return filesBelow(playDir + '/world').some(function (f) {
      return f.path.indexOf(addedDir + '/') !== 0 &&
        f.path.substring(f.path.lastIndexOf('/') + 1).toUpperCase() === name.toUpperCase();
    });
  }
  // The added worlds: [{name, path, folder, files, size, title}], in file-name order.
  function addedWorlds() {
    var files = filesBelow(addedDir);
    return files.filter(function (f) { return worldType.test(f.path); }).map(function (f) {
      var dir = f.path.substring(0, f.path.lastIndexOf('/'));
      var own = dir === addedDir ? [f] : files.filter(function (g) { return g.path.indexOf(dir + '/') === 0; });
      var size = 0;
      own.forEach(function (g) { size += g.size; });
      return {name: f.path.substring(dir.length + 1), path: f.path, folder: dir === addedDir ? '' : dir,
        files: own.map(function (g) { return g.path; }), size: size, title: worldTitle(f.path)};
    }).sort(function (a, b) { return a.name < b.name ? -1 : a.name > b.name ? 1 : 0; });
  }
  // The title in a world file's header, or why there is none.
  function worldTitle(path) {
    try {
      var b = FS.readFile(path);
      if (b.length < 57 || b[0] !== 71 || b[1] !== 50 || b[2] !== 76 || b[3] !== 68 || b[4] !== 0xFE)
        return '(not a world file)';
      var t = '';
      for (var i = 7; i < 37 && b[i]; ++i) t += String.fromCharCode(b[i]);
      return t.replace(/\s+$/, '') || '(no title)';
    } catch (e) {
      return '(cannot be read: ' + e + ')';
    }
  }
  function addedBytes() {
    var n = 0;
    filesBelow(addedDir).forEach(function (f) { n += f.size; });
    return n;
  }
  function removeFiles(paths) {
    paths.forEach(function (path) {
      try { FS.unlink(path); } catch (e) {}
    });
  }

  worldFile.addEventListener('change', function () {
    var files = Array.prototype.slice.call(worldFile.files);
    worldFile.value = '';
    canvas.focus();
    var refused = [];
    var worlds = [];
    var songs = [];
    files.forEach(function (file) {
      if (!addableName(file.name) || !(worldType.test(file.name) || musicTypes.test(file.name)))
        refused.push(file.name + ' (a .GLD world or a song, named with letters, digits, . _ - in at most 60 characters)');
      else if (worldType.test(file.name) && builtInWorld(file.name))
        refused.push(file.name + ' (a built-in world has that name: rename the file)');
      else (worldType.test(file.name) ? worlds : songs).push(file);
    });
    if (!worlds.length && songs.length) {
      refused.push(songs.map(function (f) { return f.name; }).join(', ') +
        ' (choose songs together with the .GLD file of their world)');
      songs = [];
    }
    function tell(added) {
      var text = added;
      if (refused.length) text += (text ? ' ' : '') + 'Not added: ' + refused.join('; ') + '.';
      sayFor(text, 10000);
      showWorlds();
    }
    if (!worlds.length) {
      tell('');
      return;
    }
    Promise.all(worlds.concat(songs).map(function (f) { return f.arrayBuffer(); })).then(function (buffers) {
      var bytes = buffers.map(function (b) { return new Uint8Array(b); });
      var songBytes = 0;
      songs.forEach(function (f, i) { songBytes += bytes[worlds.length + i].length; });
      // The total once these are in: worlds added again replace their folders.
      var total = addedBytes();
      var replaced = [];
      worlds.forEach(function (w, i) {
        var folder = addedDir + '/' + w.name.replace(worldType, '');
        filesBelow(folder).forEach(function (f) { total -= f.size; replaced.push(f.path); });
        total += bytes[i].length + songBytes;
      });
      if (total > addedCap) {
        refused.unshift(worlds.concat(songs).map(function (f) { return f.name; }).join(', ') +
          ' (added worlds would take ' + mib(total) + ', more than the 64 MiB kept: remove one under Added worlds first)');
        tell('');
        return;
      }
      var puts = {};
      worlds.forEach(function (w, i) {
        var folder = addedDir + '/' + w.name.replace(worldType, '');
        puts[folder + '/' + w.name] = bytes[i];
        songs.forEach(function (s, j) { puts[folder + '/' + s.name] = bytes[worlds.length + j]; });
      });
      removeFiles(replaced);
      Object.keys(puts).forEach(function (path) {
        FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
        FS.writeFile(path, puts[path]);
      });
      var names = worlds.map(function (f) { return f.name; }).join(', ') +
        (songs.length ? ' with ' + songs.length + (songs.length > 1 ? ' songs' : ' song') : '');
      store(puts, replaced.filter(function (p) { return !(p in puts); })).then(function (why) {
        if (why) tell(names + ' can be played until the page closes, but not kept: ' + why + '.');
        else tell('Added ' + names + '. Choose LOAD EXTERNAL WORLD in the main menu.');
      });
    }, function (e) {
      refused.push(files.map(function (f) { return f.name; }).join(', ') + ' (' + e + ')');
      tell('');
    });
  });

  // The list of added worlds: file name, title and size of each, and a way to remove it with its
  // songs and its score table.
  function showWorlds() {
    if (panel.hidden) return;
    var list = panel.querySelector('ul');
    list.textContent = '';
    var worlds = addedWorlds();
    worlds.forEach(function (w) {
      var item = document.createElement('li');
      var text = document.createElement('span');
      text.textContent = w.name + ': ' + w.title + ' (' + mib(w.size) + ')';
      var remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Remove';
      remove.addEventListener('click', function () { removeWorld(w); });
      item.appendChild(text);
      item.appendChild(remove);
      list.appendChild(item);
    });
    panel.querySelector('p').textContent = worlds.length
      ? mib(addedBytes()) + ' of 64 MiB used.'
      : 'No worlds added yet: "Add a world" takes a .GLD file and its songs.';
  }
  function removeWorld(w) {
    var table = playDir + '/' + w.name + '.REC';
    var paths = w.files.concat([table]);
    removeFiles(paths);
    if (w.folder) {
      try { FS.rmdir(w.folder); } catch (e) {}
    }
    store({}, paths).then(function (why) {
      sayFor(why ? 'Removed ' + w.name + ' for this visit, but the browser storage kept it: ' + why
                 : 'Removed ' + w.name + ', its songs and its score table.', 6000);
      showWorlds();
    });
  }
  Module.g2AddedWorlds = addedWorlds;
  manageButton.addEventListener('click', function () {
    panel.hidden = !panel.hidden;
    showWorlds();
    if (panel.hidden) canvas.focus();
  });
  panel.querySelector('.close').addEventListener('click', function () {
    panel.hidden = true;
    canvas.focus();
  });

  // Installed or not, the page keeps the game's files for offline play through its service worker,
  // registered once the game runs so that it never slows the first start.
  function keepOffline() {
    if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return;
    navigator.serviceWorker.register('sw.js').catch(function (e) { line('No offline copy: ' + e); });
  }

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
