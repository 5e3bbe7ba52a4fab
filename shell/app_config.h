#pragma once
// Settings fixed when the shell is built.

#include <string_view>

namespace korvel::shell {

inline constexpr std::string_view kProductName = "Korvel";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr char kApplicationId[] = "app.korvel.Korvel";

// The page is served from this scheme and host; its origin is the only one the shell trusts.
inline constexpr std::string_view kScheme = "korvel";
inline constexpr std::string_view kAppOrigin = "korvel://app";
inline constexpr char kStartUri[] = "korvel://app/index.html";

inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 820;
inline constexpr int kMinimumWidth = 640;
inline constexpr int kMinimumHeight = 480;

// The object the page tests for to know it runs inside the shell. It offers the page no commands; two of its
// functions are how the shell hands over files (dropped_files.h), two how it hands over the tablet's
// samples. Each file function fetches every file once and
// dispatches dragenter, dragover and drop carrying the files, as a browser does for a drop from the file
// manager; files that cannot be fetched are left out. Files the shell did not hand over (skipped: name, type
// and size of each) ride on the events as `korvelSkipped`, for the page to say it did not take them.
// - deliverDrop(x, y, files, skipped): files dropped on the window, at the element under the drop point.
//   It first opens a file chooser of its own, which the shell answers with the drop's files from the disk
//   (shell_app.cpp, offerHandover); only when that is not answered are they fetched.
// - openFiles(files, skipped): files opened with Korvel, dropped on the page's view (canvas.krv-canvas) at
// its
//   centre. The page builds the view and installs its drop listeners in one synchronous start-up, so the
//   drop waits until the view exists, however long that takes; opened files reach the page in the order
//   they were opened.
// - tabletSample(x, y, pressure, tiltX, tiltY, eraser, time): one sample of a pen (tablet_sample.h), sent
//   ahead of the view's pointer event for the same input; it goes to the receiver the page's pointer input
//   set with onTablet(receiver), and nowhere before there is one.
// The page's background (page/style.css, --krv-bg): the window and the view show it before the page
// has painted, so a start shows no colour of the desktop theme.
inline constexpr char kPageBackground[] = "#ffffff";

inline constexpr char kBridgeScript[] = R"js(
(function () {
  function fetchAll(files) {
    return Promise.all(files.map(function (f) {
      return fetch('/dropped/' + encodeURIComponent(f.token))
        .then(function (r) { return r.ok ? r.blob() : null; })
        .then(function (b) { return b ? new File([b], f.name, { type: f.type }) : null; }, function () { return null; });
    }));
  }
  // The drop's files as the shell hands them to a chooser of the bridge's own: files on disk, read as a
  // browser reads a dropped file; null when the chooser was not answered so.
  function chooseAll(files) {
    return new Promise(function (resolve) {
      if (!files.length) { resolve(null); return; }
      var input = document.createElement('input');
      input.type = 'file';
      input.multiple = true;
      var settled = false;
      var settle = function (list) {
        if (settled) return;
        settled = true;
        resolve(list);
      };
      input.addEventListener('change', function () {
        var list = Array.prototype.slice.call(input.files || []);
        settle(list.length ? list : null);
      });
      input.addEventListener('cancel', function () { settle(null); });
      setTimeout(function () { settle(null); }, 3000);
      input.click();
    });
  }
  function dispatchDrop(target, x, y, list, skipped) {
    var transfer = new DataTransfer();
    list.forEach(function (file) { if (file) transfer.items.add(file); });
    ['dragenter', 'dragover', 'drop'].forEach(function (type) {
      var event = new DragEvent(type, {
        bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, dataTransfer: transfer,
      });
      event.korvelSkipped = skipped || [];
      target.dispatchEvent(event);
    });
  }
  function findView() { return document.querySelector('canvas.krv-canvas'); }
  // Resolves with the view once the page has made it; a mutation callback runs after the script that made
  // it has finished, and so after the page's drop listeners exist.
  function viewReady() {
    return new Promise(function (resolve) {
      var view = findView();
      if (view) { resolve(view); return; }
      var watch = new MutationObserver(function () {
        var found = findView();
        if (!found) return;
        watch.disconnect();
        resolve(found);
      });
      watch.observe(document, { childList: true, subtree: true });
    });
  }
  var opened = Promise.resolve();
  var tabletReceiver = null;
  Object.defineProperty(window, 'korvelShell', {
    enumerable: false,
    value: Object.freeze({
      version: '0.1.0',
      deliverDrop: function (x, y, files, skipped) {
        chooseAll(files).then(function (chosen) { return chosen || fetchAll(files); }).then(function (list) {
          dispatchDrop(document.elementFromPoint(x, y) || document.body, x, y, list, skipped);
        });
      },
      openFiles: function (files, skipped) {
        var fetched = fetchAll(files);
        opened = opened.then(viewReady).then(function (view) {
          return fetched.then(function (list) {
            var box = view.getBoundingClientRect();
            dispatchDrop(view, box.left + box.width / 2, box.top + box.height / 2, list, skipped);
          });
        }).catch(function (e) { console.error('korvel: opened files were not handed over:', e); });
      },
      tabletSample: function (x, y, pressure, tiltX, tiltY, eraser, time) {
        if (tabletReceiver) tabletReceiver(x, y, pressure, tiltX, tiltY, eraser, time);
      },
      onTablet: function (receiver) { tabletReceiver = typeof receiver === 'function' ? receiver : null; },
    }),
  });
})();
)js";

// For the smoke test (KORVEL_DEBUG), where the engine has no long-task timing: every time the page's thread
// was held past 50 ms, as a console line "korvel-stall <ms>" (a timer due every 10 ms that came late).
inline constexpr char kStallWatchScript[] = R"js(
(function () {
  var last = performance.now();
  setInterval(function () {
    var now = performance.now();
    if (now - last > 60) console.log('korvel-stall ' + Math.round(now - last - 10));
    last = now;
  }, 10);
})();
)js";

}  // namespace korvel::shell
