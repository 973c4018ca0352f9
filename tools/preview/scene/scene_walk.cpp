/*
 * Maps parsed positions back to byte offsets and holds the values that set steps assign. The line
 * table from SplitSceneLines is what SpanOf indexes, so both must concern the same text. The
 * variables know no step order of their own: a lookup sees whatever was set before it.
 */
#include "tools/preview/scene/scene_walk.h"

namespace preview {

std::vector<SceneLine> SplitSceneLines(std::string_view text) {
  std::vector<SceneLine> lines;
  // substr shortens to what is there, so a text under three bytes is fine. Offsets still count the
  // mark; columns do not.
  size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  for (;;) {
    const size_t newline = text.find('\n', start);
    SceneLine line;
    line.start = start;
    line.next = newline == std::string_view::npos ? text.size() : newline + 1;
    line.end = newline == std::string_view::npos ? text.size() : newline;
    // The first test keeps an empty line from looking at the byte before it. "a\r\nb" gives start
    // 0, end 1, next 3, then start 3, end 4, next 4.
    if (line.end > line.start && text[line.end - 1] == '\r') --line.end;
    lines.push_back(line);
    if (newline == std::string_view::npos) return lines;
    start = line.next;
  }
}

// Line and column must be at least 1 and the line must be in the table; neither is checked here.
// Column 4 on a line starting at offset 10 gives offset 13.
SourceSpan SpanOf(const std::vector<SceneLine>& lines, const SourcePos& pos) {
  SourceSpan span;
  span.line = pos.line;
  span.column = pos.column;
  span.length = pos.length;
  span.offset = lines[static_cast<size_t>(pos.line - 1)].start + static_cast<size_t>(pos.column - 1);
  return span;
}

void SceneVariables::SetScreen(int32_t width, int32_t height) {
  numberVars_[kScreenWidthVariable] = width;
  numberVars_[kScreenHeightVariable] = height;
}

void SceneVariables::Set(const SetVariableStep& set) {
  switch (set.kind) {
    case SceneArgKind::NumberVar: numberVars_[set.name] = set.number; break;
    case SceneArgKind::NumberRef: numberRefs_[set.name] = set.number; break;
    case SceneArgKind::StringVar: stringVars_[set.name] = set.text; break;
    default: break;
  }
}

bool SceneVariables::IsSet(SceneArgKind kind, const std::string& name) const {
  switch (kind) {
    case SceneArgKind::NumberVar: return numberVars_.count(name) != 0;
    case SceneArgKind::NumberRef: return numberRefs_.count(name) != 0;
    case SceneArgKind::StringVar: return stringVars_.count(name) != 0;
    default: return false;
  }
}

std::optional<int32_t> SceneVariables::Number(const SceneArg& arg) const {
  if (arg.kind == SceneArgKind::Number) return arg.number;
  return Number(arg.kind, arg.text);
}

std::optional<int32_t> SceneVariables::Number(SceneArgKind kind, const std::string& name) const {
  if (kind != SceneArgKind::NumberVar && kind != SceneArgKind::NumberRef) return std::nullopt;
  const std::map<std::string, int32_t>& set = kind == SceneArgKind::NumberVar ? numberVars_ : numberRefs_;
  // find, unlike operator[], adds no entry, so an unset name stays distinct from one set to 0.
  const auto it = set.find(name);
  if (it == set.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> SceneVariables::Text(const SceneArg& arg) const {
  if (arg.kind == SceneArgKind::Text) return arg.text;
  if (arg.kind != SceneArgKind::StringVar) return std::nullopt;
  const auto it = stringVars_.find(arg.text);
  if (it == stringVars_.end()) return std::nullopt;
  return it->second;
}

}  // namespace preview
