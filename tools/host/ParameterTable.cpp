/*
 * Builds the plug-in's parameter layout inside a processor that does nothing, so that tools can
 * look up a parameter by identifier, convert between its normalised 0..1 value and its own range,
 * describe that range in words, and turn typed text into a normalised value. find is the gate for
 * every other method. It answers only for identifiers in the list captured at construction, so an
 * identifier the layout lacks gives 0 from the conversions, an empty description, or an error from
 * parse. parse builds its error text with describeRange, so both always describe a parameter the
 * same way.
 */
#include "ParameterTable.h"
#include "processor/Parameters.h"

namespace tvr::host
{
// A parameter tree needs a processor to live in; this one never processes anything.
struct ParameterTable::Holder : juce::AudioProcessor
{
    // Built with no undo manager under the tag "STATE", from the same layout function that
    // supplies the identifier list. Holder must outlive every parameter pointer that find hands
    // out, and ParameterTable keeps it for its own whole life.
    juce::AudioProcessorValueTreeState tree { *this, nullptr, "STATE", tvr::createLayout() };

    // Each pure virtual of AudioProcessor gets an empty or constant body only so that the struct
    // can be instantiated; ParameterTable itself calls none of them.
    const juce::String getName() const override { return "layout"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// The identifier list is read once here; find tests membership in it before it asks the tree.
ParameterTable::ParameterTable() : holder (std::make_unique<Holder>()), ids (tvr::parameterIds()) {}

ParameterTable::~ParameterTable() = default;

juce::RangedAudioParameter const* ParameterTable::find (juce::String const& ident) const
{
    // The tree is only asked about identifiers that are in the layout list; anything else yields
    // nullptr without a lookup.
    return ids.contains (ident) ? holder->tree.getParameter (ident) : nullptr;
}

float ParameterTable::toPlain (juce::String const& ident, float normalised) const
{
    auto const* p = find (ident);
    // The normalised input is clamped first, so 1.5 reads as the range's end and -0.2 as its
    // start; an unknown identifier gives 0.
    return p != nullptr ? p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)) : 0.0f;
}

float ParameterTable::toNormalised (juce::String const& ident, float plain) const
{
    auto const* p = find (ident);
    // An unknown identifier gives 0, the same as a parameter sitting at the bottom of its range.
    return p != nullptr ? p->convertTo0to1 (plain) : 0.0f;
}

juce::String ParameterTable::describeRange (juce::String const& ident) const
{
    auto const* p = find (ident);
    if (p == nullptr)
        return {};
    // Choice parameters list each index with its quoted text; choices {"Off", "On"} give `0 "Off",
    // 1 "On"`.
    if (auto const* c = dynamic_cast<tvr::SteppedParameter const*> (p); c != nullptr && c->isChoice())
    {
        juce::StringArray quoted;
        for (int i = 0; i < c->choices.size(); ++i)
            quoted.add (juce::String (i) + " \"" + c->choices[i] + "\"");
        return quoted.joinIntoString (", ");
    }
    if (dynamic_cast<juce::AudioParameterBool const*> (p) != nullptr)
        return "0 or 1";
    auto const& r = p->getNormalisableRange();
    // Whole values print with no decimals and others with three, so a range of -24 .. 24 reads
    // "-24 .. 24" and 0.25 reads "0.250".
    auto const fmt = [] (float v) { return juce::String (v, std::abs (v - std::round (v)) < 1e-6f ? 0 : 3); };
    return fmt (r.start) + " .. " + fmt (r.end);
}

namespace
{
// A whole decimal number (an optional sign, then digits only).
bool isWholeNumber (juce::String const& t)
{
    // One leading sign is stripped, and the rest must be digits and not empty: "-12" and "+7"
    // pass, while "+", "1.0" and "" fail. There is no cap on the length.
    auto s = t.startsWithChar ('-') || t.startsWithChar ('+') ? t.substring (1) : t;
    return s.isNotEmpty() && s.containsOnly ("0123456789");
}

bool isNumber (juce::String const& t)
{
    auto s = t.startsWithChar ('-') || t.startsWithChar ('+') ? t.substring (1) : t;
    // A quick filter before strtod: text with letters other than e or E, or with no digit at all,
    // is refused, so "inf", "nan" and "0x1A" never reach the C library.
    if (s.isEmpty() || ! s.containsOnly ("0123456789.eE+-") || ! s.containsAnyOf ("0123456789"))
        return false;
    // Let the C library decide; it must consume every character.
    auto const utf8 = t.toStdString();
    char* end = nullptr;
    std::strtod (utf8.c_str(), &end);
    // The whole text, sign included, must be used up: "1e" stops at the 'e' and "1.2.3" stops at
    // the second '.', so both fail. "1e999" does pass here, and the caller's finiteness test
    // rejects it.
    return end != nullptr && *end == '\0';
}
} // namespace

std::optional<float> ParameterTable::parse (juce::String const& ident, juce::String const& rawText, juce::String& error) const
{
    auto const* p = find (ident);
    if (p == nullptr)
    {
        error = "unknown parameter '" + ident + "'";
        return std::nullopt;
    }

    // After trimming, one matching pair of outer quotes is removed: `"Smart Scale"` becomes Smart
    // Scale. A lone quote mark, or quotes that don't match, stay in the text.
    auto text = rawText.trim();
    // A value quoted for the shell's sake, e.g. engine="Smart Scale" passed through make.
    if (text.length() >= 2 && ((text.startsWithChar ('"') && text.endsWithChar ('"'))
                               || (text.startsWithChar ('\'') && text.endsWithChar ('\''))))
        text = text.substring (1, text.length() - 1);

    // Reports the text exactly as typed and the range from describeRange. It returns an empty
    // optional so that each branch can end with return bad().
    auto const bad = [&]
    {
        error = "bad value '" + rawText + "' for " + ident + " (" + p->getName (64) + "): expected " + describeRange (ident);
        return std::optional<float>();
    };

    if (auto const* c = dynamic_cast<tvr::SteppedParameter const*> (p); c != nullptr && c->isChoice())
    {
        // The exact text first: some choices are named by numbers ("4", "6" of "ceiling").
        if (auto const named = c->choices.indexOf (text); named >= 0)
            return c->convertTo0to1 ((float) named);
        // Only once the exact text has failed is the text read as an index, and only as a whole
        // number: "1.0" and "one" are refused.
        if (! isWholeNumber (text))
            return bad();
        auto const index = text.getIntValue();
        // With three choices, 0 .. 2 are accepted and 3 or -1 are refused.
        if (index < 0 || index >= c->choices.size())
            return bad();
        return c->convertTo0to1 ((float) index);
    }

    if (dynamic_cast<juce::AudioParameterBool const*> (p) != nullptr)
    {
        auto const t = text.toLowerCase();
        // The comparison ignores case because the text was lowered, so "ON", "Yes" and "TRUE" all
        // switch on; any other text is refused.
        if (t == "1" || t == "on" || t == "true" || t == "yes")
            return 1.0f;
        if (t == "0" || t == "off" || t == "false" || t == "no")
            return 0.0f;
        return bad();
    }

    auto const& range = p->getNormalisableRange();
    auto const* stepped = dynamic_cast<tvr::SteppedParameter const*> (p);
    // Integer parameters must be typed as whole numbers, so "7" passes and "7.0" fails. Every
    // other ranged parameter accepts any decimal or exponent form that strtod reads completely.
    bool const integral = stepped != nullptr && stepped->isWholeNumber();
    if (integral ? ! isWholeNumber (text) : ! isNumber (text))
        return bad();
    auto const value = text.getDoubleValue();
    // isfinite catches overflow such as "1e999". The 1e-9 slack lets an end value survive float
    // rounding.
    if (! std::isfinite (value) || value < range.start - 1e-9 || value > range.end + 1e-9)
        return bad();
    // Normalised through the range itself; on a plain linear range of -24 .. 24, the value 6 gives
    // (6 + 24) / 48 = 0.625.
    return range.convertTo0to1 ((float) value);
}
} // namespace tvr::host
