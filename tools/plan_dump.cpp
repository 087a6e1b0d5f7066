/*
 * Turns a prepared artwork into JSON text by walking its stages in order and appending to the
 * caller's string. A small writer supplies numbers, rows and arrays, while the stage function
 * picks the fields by the stage's concrete type. Commas, brackets and indentation are written by
 * hand at each level, so a change to one literal must still fit the text before and after it.
 */
#include "tools/plan_dump.h"

#include <charconv>
#include <cstdint>
#include <initializer_list>

#include "engine/contour_stage.h"
#include "engine/dab_stage.h"
#include "engine/pause_stage.h"
#include "engine/region_fill_stage.h"
#include "engine/wipe_stage.h"

namespace kanvo {

namespace {

// Keeps only a reference to the output string, which must outlive the writer. Methods return the
// writer so that calls can be chained. Nothing is escaped: text and names must already be valid
// JSON.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out(out) {}

    JsonWriter& Raw(const char* text)
    {
        out += text;
        return *this;
    }
    JsonWriter& Number(std::int64_t value)
    {
        // The longest 64-bit value, with its sign, takes 20 characters, so the conversion always
        // fits. It writes no terminating zero, so the digits are appended by their end pointer.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
        return *this;
    }
    JsonWriter& Row(std::initializer_list<std::int64_t> values)
    {
        out += '[';
        bool first = true;
        for (std::int64_t v : values) {
            if (!first) out += ", ";
            first = false;
            Number(v);
        }
        out += ']';
        return *this;
    }
    // Writes `"name": [` then one row per record, then `]`.
    template <typename Array, typename RowOf> JsonWriter& Rows(const char* name, const Array& array, RowOf rowOf)
    {
        out += '"';
        out += name;
        out += "\": [";
        for (int i = 0; i < array.Count(); ++i) {
            // The separator goes before each record except the first, so no comma trails the last
            // one.
            out += i == 0 ? "\n      " : ",\n      ";
            rowOf(array[i]);
        }
        // An empty array closes on the same line, as "palette": [].
        out += array.Count() == 0 ? "]" : "\n    ]";
        return *this;
    }

private:
    std::string& out;
};

void Palette(JsonWriter& json, const GrowableArray<ColorBox>& palette)
{
    json.Rows("palette", palette, [&](const ColorBox& b) {
        // Rows carry no field names: a reader knows each value by its position, so reordering or
        // inserting one changes the format. The same holds for the stroke, dab and wipe rows.
        json.Row({b.mean, b.count, b.order, b.redError, b.greenError, b.blueError});
    });
}

void Stage(JsonWriter& json, const CStrokeStage& stage)
{
    json.Raw("    {");
    // The concrete type decides the output. A stage type without a branch here is still written,
    // as "unknown", which keeps the JSON valid.
    if (const auto* contour = dynamic_cast<const CContourStage*>(&stage)) {
        json.Raw("\"kind\": \"contour\", \"n\": ").Number(contour->Depth()).Raw(",\n    ");
        Palette(json, contour->Palette());
        json.Raw(",\n    ");
        json.Rows("strokes", contour->Strokes(), [&](const ContourStroke& s) {
            json.Row({s.x0, s.y0, s.x1, s.y1, s.alpha, s.label, s.size});
        });
    } else if (const auto* fill = dynamic_cast<const CRegionFillStage*>(&stage)) {
        json.Raw("\"kind\": \"fill\", \"depth\": ").Number(fill->Depth());
        json.Raw(", \"jitter\": ").Raw(fill->HasStartJitter() ? "true" : "false").Raw(",\n    ");
        Palette(json, fill->Palette());
        json.Raw(",\n    ");
        json.Rows("strokes", fill->Strokes(), [&](const FillStroke& s) {
            json.Row({s.x0, s.y0, s.x1, s.y1, s.box, s.size});
        });
    } else if (const auto* dab = dynamic_cast<const CDabStage*>(&stage)) {
        json.Raw("\"kind\": \"dab\", \"n\": ").Number(dab->Depth()).Raw(",\n    ");
        Palette(json, dab->Palette());
        json.Raw(",\n    ");
        json.Rows("dabs", dab->Dabs(), [&](const DabStroke& d) {
            json.Row({d.x0, d.y0, d.x1, d.y1, d.label, d.size, d.left, d.top, d.right, d.bottom});
        });
    } else if (dynamic_cast<const CPauseStage*>(&stage) != nullptr) {
        // A pause has no palette or records to list, so the cast only tests the type and the step
        // count comes from the base class.
        json.Raw("\"kind\": \"pause\", \"steps\": ").Number(stage.GetStepCount());
    } else if (const auto* wipe = dynamic_cast<const CWipeStage*>(&stage)) {
        json.Raw("\"kind\": \"wipe\",\n    ");
        json.Rows("pieces", wipe->Pieces(), [&](const WipeStroke& p) { json.Row({p.x0, p.y0, p.x1, p.y1}); });
    } else {
        json.Raw("\"kind\": \"unknown\"");
    }
    json.Raw("}");
}

}  // namespace

void AppendPlanJson(const CArtwork& artwork, std::string& out)
{
    JsonWriter json(out);
    json.Raw("{\n  \"source\": {\"width\": ").Number(artwork.SourceWidth());
    json.Raw(", \"height\": ").Number(artwork.SourceHeight()).Raw("},\n  \"stages\": [\n");
    for (int i = 0; i < artwork.StageCount(); ++i) {
        Stage(json, artwork.Stage(i));
        // JSON allows no comma after the last element, so the last stage gets only a line break.
        json.Raw(i + 1 < artwork.StageCount() ? ",\n" : "\n");
    }
    json.Raw("  ]\n}\n");
}

}  // namespace kanvo
