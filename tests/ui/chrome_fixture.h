/*
 * Holds a toolbar together with all it is built from, and gives tests short ways to find its
 * elements and to draw on its engine. The constructor makes the modules and the engine; the
 * toolbar is made only by `build`, which must run before any element lookup, since lookups go
 * through the toolbar pointer. Modules can still be altered between the two steps. Lookups by id,
 * class or label throw when nothing matches, so the failure names what was missing.
 */
#pragma once
// The chrome over a fake document and an engine with the real module registry (its Mic tool stripped of
// its icon, to show the fallback).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export/png_export.h"
#include "modules/registry.h"
#include "support/engine_fixture.h"
#include "support/fake_dom.h"
#include "ui/toolbar.h"

namespace korvel::testing {

class ChromeTest : public ::testing::Test {
  protected:
    ChromeTest() {
        creates = createModules();
        // A drawer tool without an icon, to show the fallback.
        createById("mic").manifest.icon.clear();
        affects = affectModules();
        // Made after the lists are filled, since it is given the first create module by reference.
        engine = std::make_unique<Engine>(host.engineHost(), *creates.front(), 800, 600, 1);
        for (auto& m : creates) engine->ensureConfig(m->manifest);
        for (auto& m : affects) engine->ensureConfig(m->manifest);
    }

    void build(bool withCallbacks = false) {
        // The toolbar gets raw pointers, in list order; `creates` and `affects` keep ownership.
        std::vector<CreateModule*> c;
        for (auto& m : creates) c.push_back(m.get());
        std::vector<AffectModule*> a;
        for (auto& m : affects) a.push_back(m.get());
        // Without callbacks both stay empty functions, so a test can build the toolbar with
        // neither handler set.
        std::function<void()> lib, trace;
        if (withCallbacks) {
            lib = [this] { ++libraryOpened; };
            trace = [this] { ++traceOpened; };
        }
        toolbar = buildToolbar({dom, host.scheduler, files, png}, *engine, c, a, lib, trace);
    }

    CreateModule& createById(const std::string& id) {
        for (auto& m : creates) {
            if (m->manifest.id == id) return *m;
        }
        throw std::runtime_error("no create module " + id);
    }
    AffectModule& affectById(const std::string& id) {
        for (auto& m : affects) {
            if (m->manifest.id == id) return *m;
        }
        throw std::runtime_error("no affect module " + id);
    }

    // Draws a level stroke from x 100 to x 300 and lifts at the last moved point. No frame is
    // stepped.
    void stroke(double y = 300) {
        InputSample s;
        s.x = 100;
        s.y = y;
        engine->pointerDown(s);
        s.x = 300;
        engine->pointerMove(s);
        engine->pointerUp(s);
    }

    FakeElement& root() { return fake(toolbar->root()); }
    FakeElement& one(const std::string& className) {
        auto found = root().all(className);
        if (found.empty()) throw std::runtime_error("no element ." + className);
        return *found.front();
    }
    FakeElement& button(const std::string& label) {
        FakeElement* b = root().labelled(label);
        if (!b) throw std::runtime_error("no button " + label);
        return *b;
    }
    std::vector<std::string> labels(FakeElement& parent) {
        std::vector<std::string> out;
        for (FakeElement* b : parent.all("krv-btn")) out.push_back(b->attr("aria-label"));
        return out;
    }

    // Members are destroyed in reverse order, so the toolbar goes before the engine and the engine
    // before the modules. `png` is built from the host and the files, so it must stay below them.
    Host host;
    MemoryFiles files;
    PngExport png{host.renderer, files, host.scheduler};
    FakeDom dom;
    std::vector<std::unique_ptr<CreateModule>> creates;
    std::vector<std::unique_ptr<AffectModule>> affects;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Toolbar> toolbar;
    int libraryOpened = 0;
    int traceOpened = 0;
};

}  // namespace korvel::testing
