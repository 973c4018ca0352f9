/*
 * Writes a tuning model as one JSON text: the settings, each with its values nested inside, then
 * the undo, redo and saved state. DescribeTuning walks the settings and has AppendValue look up
 * each value in the model. Both append to one string, so the order of calls is the order of the
 * text.
 */
#include "web/tuning_json.h"

#include "web/json_object.h"

namespace snow_web {
namespace {

void AppendValue(std::string* out, const preview::SceneTuning& tuning, size_t index) {
  const preview::TunableValue& value = tuning.Values()[index];
  JsonObject object(out);
  // The position in tuning.Values(), written unchanged: snow_web_tuning_set takes the same number
  // back to pick the value to edit.
  object.Number("index", static_cast<long long>(index));
  object.Text("kind", preview::TunableKindName(value.kind));
  object.Text("label", preview::ValueLabel(value));
  object.Number("layer", value.layer);
  object.Number("line", value.line);
  object.Number("value", value.value);
  object.Number("min", value.min);
  object.Number("max", value.max);
  object.Flag("present", value.present);
  object.Text("variable", value.variable);
  object.Flag("writable", value.writable);
  object.Text("whyNotWritable", value.whyNotWritable);
  object.Text("alsoUsedBy", value.alsoUsedBy);
  object.Text("unit", value.unit);
  object.Flag("changed", tuning.ChangedSinceSaved(index));
}

}  // namespace

std::string DescribeTuning(const preview::SceneTuning& tuning) {
  std::string out;
  {
    // Scoped so that object ends before out is returned; nothing else here closes it.
    JsonObject object(&out);
    std::string* settings = object.Key("settings");
    *settings += '[';
    bool firstSetting = true;
    for (const preview::TunableSetting& setting : tuning.Settings()) {
      // The comma goes before each setting but the first, so no settings gives [] and three give
      // two commas.
      if (!firstSetting) out += ',';
      firstSetting = false;
      JsonObject entry(&out);
      entry.Text("label", setting.label);
      entry.Number("line", setting.line);
      entry.Number("layer", setting.layer);
      std::string* values = entry.Key("values");
      *values += '[';
      for (size_t i = 0; i < setting.values.size(); ++i) {
        if (i > 0) out += ',';
        // setting.values holds indexes into the model's values, not the values themselves.
        AppendValue(&out, tuning, setting.values[i]);
      }
      out += ']';
    }
    out += ']';
    object.Flag("canUndo", tuning.CanUndo());
    object.Flag("canRedo", tuning.CanRedo());
    object.Flag("modified", tuning.Modified());
    object.Number("revision", static_cast<long long>(tuning.Revision()));
  }
  return out;
}

}  // namespace snow_web
