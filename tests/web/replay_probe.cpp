// The drawing-command contract as the page runs it, for the browser tests (e2e/canvas_replay.test.mjs): the
// opcodes of render/command_buffer.h by name, and the binding's replay loop to run batches of them through.
#include <emscripten/emscripten.h>

#include <string>
#include <utility>

#include "render/command_buffer.h"

extern "C" void korvel_replay(const double* ops, int count, const char* text, int textLength);

namespace {

using korvel::Op;

// Every op, in code order; the last is the last enumerator of Op.
constexpr std::pair<const char*, Op> kOps[] = {
    {"DefineText", Op::DefineText},
    {"ResetTexts", Op::ResetTexts},
    {"NewSurface", Op::NewSurface},
    {"ReleaseSurface", Op::ReleaseSurface},
    {"Select", Op::Select},
    {"SetSize", Op::SetSize},
    {"SetDisplaySize", Op::SetDisplaySize},
    {"Save", Op::Save},
    {"Restore", Op::Restore},
    {"SetTransform", Op::SetTransform},
    {"Translate", Op::Translate},
    {"Scale", Op::Scale},
    {"GlobalAlpha", Op::GlobalAlpha},
    {"BeginPath", Op::BeginPath},
    {"MoveTo", Op::MoveTo},
    {"LineTo", Op::LineTo},
    {"QuadTo", Op::QuadTo},
    {"BezierTo", Op::BezierTo},
    {"ClosePath", Op::ClosePath},
    {"FillStyle", Op::FillStyle},
    {"StrokeStyle", Op::StrokeStyle},
    {"FillGradient", Op::FillGradient},
    {"StrokeGradient", Op::StrokeGradient},
    {"LineWidth", Op::LineWidth},
    {"LineJoin", Op::LineJoin},
    {"LineCap", Op::LineCap},
    {"Stroke", Op::Stroke},
    {"Fill", Op::Fill},
    {"ClearRect", Op::ClearRect},
    {"FillRect", Op::FillRect},
    {"DrawImage", Op::DrawImage},
    {"DrawSurface", Op::DrawSurface},
    {"Clip", Op::Clip},
};

constexpr bool inCodeOrder() {
    int code = 0;
    for (const auto& [name, op] : kOps) {
        if (static_cast<int>(op) != ++code) return false;
    }
    return true;
}
static_assert(inCodeOrder(), "every op, in code order from 1");
static_assert(kOps[std::size(kOps) - 1].second == Op::Clip, "the table ends with the last op");

std::string answer;

}  // namespace

extern "C" {

// One line per op: its name and its code.
EMSCRIPTEN_KEEPALIVE const char* probe_ops() {
    answer.clear();
    for (const auto& [name, op] : kOps) {
        answer += std::string(name) + " " + std::to_string(static_cast<int>(op)) + "\n";
    }
    return answer.c_str();
}

// Replays one batch as the page's renderer does.
EMSCRIPTEN_KEEPALIVE void probe_replay(const double* ops, int count, const char* text, int textLength) {
    korvel_replay(ops, count, text, textLength);
}
}
