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

// The object the page tests for to know it runs inside the shell. It offers the page no commands; its one
// function is how the shell hands over files dropped from the desktop (dropped_files.h): it fetches each
// file once and dispatches dragenter, dragover and drop at the element under the drop point, as a browser
// does for a drop from the file manager. Files that cannot be fetched are left out.
inline constexpr char kBridgeScript[] = R"js(
Object.defineProperty(window, 'korvelShell', {
  enumerable: false,
  value: Object.freeze({
    version: '0.1.0',
    deliverDrop: function (x, y, files) {
      Promise.all(files.map(function (f) {
        return fetch('/dropped/' + encodeURIComponent(f.token))
          .then(function (r) { return r.ok ? r.blob() : null; })
          .then(function (b) { return b ? new File([b], f.name, { type: f.type }) : null; }, function () { return null; });
      })).then(function (list) {
        var transfer = new DataTransfer();
        list.forEach(function (file) { if (file) transfer.items.add(file); });
        var target = document.elementFromPoint(x, y) || document.body;
        ['dragenter', 'dragover', 'drop'].forEach(function (type) {
          target.dispatchEvent(new DragEvent(type, {
            bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, dataTransfer: transfer,
          }));
        });
      });
    },
  }),
});
)js";

}  // namespace korvel::shell
