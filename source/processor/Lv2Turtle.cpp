/*
 * Builds the four Turtle texts of an LV2 bundle from a live processor and writes them into a
 * folder. describeBundle calls manifestText, dspText, uiText and presetsText, and each of them
 * builds its text by appending to one juce::String, with quoted for string literals and number for
 * decimals. The manifest points through rdfs:seeAlso at the other three files by the same names
 * writeBundle gives them. dspText numbers its ports in the order it appends them: audio first,
 * then five fixed ports, then one control port per entry of controlParameters. That numbering must
 * agree with firstControlPort, so the order of appends in dspText cannot be changed on its own.
 */
#include "Lv2Turtle.h"
#include "Lv2Controls.h"
#include "Parameters.h"
#include "TavrinProcessor.h"

#include <iomanip>
#include <sstream>

namespace tvr::lv2
{
namespace
{
// Shared by dspText and presetsText; manifestText and uiText declare only the prefixes they use.
// The trailing blank line separates the prefixes from the first statement that follows.
juce::String const prefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

// A Turtle string literal.
juce::String quoted (juce::String const& s)
{
    // Backslashes are escaped first; if they came later, the backslashes added before quotes and
    // line breaks would be doubled again. Example: a"b becomes "a\"b".
    return "\"" + s.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n").replace ("\r", "\\r") + "\"";
}

// A Turtle decimal (always with a point, so it reads as a number of the same kind everywhere).
juce::String number (double v)
{
    // Default stream formatting with 9 significant digits prints 0.5 as "0.5", 3 as "3" and large
    // or tiny values with an exponent.
    std::ostringstream s;
    s << std::setprecision (9) << v;
    auto text = juce::String (s.str());
    // Only a bare integer gets the suffix: 3 becomes "3.0", while "0.5" and "1e+10" stay as they
    // are.
    if (! text.containsAnyOf (".eE"))
        text << ".0";
    return text;
}

juce::String presetUri (juce::String const& uri, int index)
{
    // Programme indices are zero-based but the preset names are one-based: index 0 gives uri +
    // ":preset1".
    return uri + ":preset" + juce::String (index + 1); // JUCE's names, which hosts may have saved
}

// Audio ports and their groups, numbered as JUCE's wrapper numbers them.
struct AudioPort
{
    // True for an input port and false for an output port; the number and group counters restart
    // for each direction.
    bool input;
    int number;      // 1-based within inputs or outputs
    int group;       // 1-based bus of its direction
    // Empty for any channel that is not left, right or centre, in which case dspText writes no
    // lv2:designation.
    juce::String designation;
};

// Walks inputs before outputs, each bus in order, and each channel of that bus's current layout.
// Example: one stereo input bus and one stereo output bus give in 1 (left, group 1), in 2 (right,
// group 1), out 1 (left, group 1) and out 2 (right, group 1). The result depends on the bus layout
// at the moment of the call.
std::vector<AudioPort> audioPorts (juce::AudioProcessor& p)
{
    std::vector<AudioPort> out;
    for (auto const input : { true, false })
    {
        int number = 0;
        for (int b = 0; b < p.getBusCount (input); ++b)
        {
            auto const layout = p.getBus (input, b)->getCurrentLayout();
            for (int c = 0; c < layout.size(); ++c)
            {
                auto const type = layout.getTypeOfChannel (c);
                juce::String designation;
                if (type == juce::AudioChannelSet::left)
                    designation = "pg:left";
                else if (type == juce::AudioChannelSet::right)
                    designation = "pg:right";
                else if (type == juce::AudioChannelSet::centre)
                    designation = "pg:center";
                out.push_back ({ input, ++number, b + 1, designation });
            }
        }
    }
    return out;
}

// Writes one control port as a blank node, without the separator, so that the caller can join the
// ports. The minimum and maximum are the range's plain ends, and the default is the normalised
// default taken back to plain units. The boolean test comes first, and a parameter that is neither
// boolean nor a stepped choice or whole number gets no port property.
juce::String controlPort (juce::RangedAudioParameter& p, uint32_t index)
{
    auto const& range = p.getNormalisableRange();
    juce::String t;
    t << "[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << (int) index << " ;\n"
      << "\t\tlv2:symbol " << quoted (p.paramID) << " ;\n"
      << "\t\tlv2:name " << quoted (p.getName (1024)) << " ;\n"
      << "\t\tlv2:default " << number (p.convertFrom0to1 (p.getDefaultValue())) << " ;\n"
      << "\t\tlv2:minimum " << number (range.start) << " ;\n"
      << "\t\tlv2:maximum " << number (range.end);
    // Null for any parameter that is not a SteppedParameter, such as juce::AudioParameterBool.
    // Both stepped branches below test for null before they use it.
    auto const* stepped = dynamic_cast<SteppedParameter*> (&p);
    if (p.isBoolean())
    {
        t << " ;\n\t\tlv2:portProperty lv2:toggled";
    }
    else if (stepped != nullptr && stepped->isChoice())
    {
        t << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint ";
        // The scale-point values are the choice indices 0 to n−1, the same as the plain values of
        // the choice's wholeRange (0, last). Example: three choices give 0.0, 1.0 and 2.0.
        for (int i = 0; i < stepped->choices.size(); ++i)
            t << (i > 0 ? " , " : "") << "[ rdfs:label " << quoted (stepped->choices[i]) << " ; rdf:value " << number (i) << " ]";
    }
    else if (stepped != nullptr && stepped->isWholeNumber())
    {
        t << " ;\n\t\tlv2:portProperty lv2:integer";
    }
    t << " ;\n\t]";
    return t;
}

// Declares the plugin, its X11 UI and one preset per programme, each pointing at the file that
// holds its details. With no programmes, only the plugin and UI entries are written.
juce::String manifestText (TavrinProcessor& processor, juce::String const& uri, juce::String const& binary)
{
    juce::String t;
    t << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
         "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
         "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
         "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n\n"
      << "<" << uri << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binary << "> ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
      << "<" << uri << ":UI>\n\ta ui:X11UI ;\n\tlv2:binary <" << binary << "> ;\n\trdfs:seeAlso <ui.ttl> .\n";
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        t << "\n<" << presetUri (uri, i) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << uri << "> ;\n"
          << "\trdfs:label " << quoted (processor.getProgramName (i)) << " ;\n\trdfs:seeAlso <presets.ttl> .\n";
    return t;
}

// Each factory show as a preset: the programme number JUCE's state restore reads (a property
// defined here), and the show's values for the control ports, so a host shows what it sets.
juce::String presetsText (TavrinProcessor& processor, juce::String const& uri)
{
    // Declares the Program property once, then writes one preset per programme under the same name
    // that manifestText used for it.
    juce::String t (prefixes);
    t << "<" << uri << ":Program>\n\ta rdf:Property ;\n\trdfs:label \"Programme\" ;\n"
      << "\trdfs:comment \"The number of the factory show a preset loads.\" ;\n\trdfs:range xsd:int .\n";
    auto const controls = controlParameters (processor);
    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        t << "\n<" << presetUri (uri, i) << ">\n";
        juce::StringArray ports;
        // Each value from presetValues is matched by identifier against the control parameters,
        // and a value with no matching control port is left out. The round trip through normalised
        // units clamps the value to the range and snaps it to a step. For example, with a step of
        // 0.1, a value of 0.34 is written as the 0.3 that the parameter would hold.
        for (auto const& [ident, value] : processor.presetValues (i))
            for (auto* p : controls)
                if (p->paramID == ident)
                    ports.add ("[ lv2:symbol " + quoted (ident) + " ; pset:value " + number (p->convertFrom0to1 (p->convertTo0to1 (value))) + " ]");
        // A programme with no matching values still gets its state entry but no lv2:port list.
        if (! ports.isEmpty())
            t << "\tlv2:port\n\t\t" << ports.joinIntoString (" ,\n\t\t") << " ;\n";
        // The stored number is the zero-based programme index, so preset1 carries "0".
        t << "\tstate:state [ <" << uri << ":Program> \"" << i << "\"^^xsd:int ] .\n";
    }
    return t;
}

// Declares the port groups first, then the plugin with its project metadata, then every port
// inside one lv2:port list.
juce::String dspText (TavrinProcessor& processor, juce::String const& uri)
{
    juce::String t (prefixes);
    // Lets the groups and the port references below be written as plug:input_group_1 and so on.
    t << "@prefix plug:  <" << uri << ":> .\n\n";

    auto const audio = audioPorts (processor);
    for (auto const input : { true, false })
        for (int b = 0; b < processor.getBusCount (input); ++b)
        {
            // One-based bus numbers, the same as AudioPort::group, so that each audio port's
            // pg:group refers to a group declared here.
            auto const symbol = juce::String (input ? "input_group_" : "output_group_") + juce::String (b + 1);
            t << "plug:" << symbol << "\n\ta " << (input ? "pg:InputGroup" : "pg:OutputGroup") << " ;\n"
              << "\tlv2:name " << quoted (processor.getBus (input, b)->getName()) << " ;\n"
              << "\tlv2:symbol " << quoted (symbol) << " .\n\n";
        }

    // The version string is split at its dots: for "1.2.3", the minor version is 2 (between the
    // first and second dots) and the micro version is 3 (after the last dot).
    auto const version = juce::String (JucePlugin_VersionString);
    t << "<" << uri << ">\n"
      << "\ta lv2:Plugin , lv2:PitchPlugin , doap:Project ;\n"
      << "\tdoap:name " << quoted (JucePlugin_Name) << " ;\n"
      << "\tdoap:shortdesc " << quoted ("Vocal harmonizer: one sung lead becomes up to six backing singers") << " ;\n"
      << "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name " << quoted (JucePlugin_Manufacturer) << " ;\n"
      << "\t\tfoaf:homepage <" << JucePlugin_ManufacturerWebsite << "> ;\n"
      << "\t\tfoaf:mbox <mailto:" << JucePlugin_ManufacturerEmail << "> ;\n\t] ;\n"
      << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << quoted (version) << " ;\n\t] ;\n"
      << "\tlv2:minorVersion " << version.fromFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf (".", false, false).getIntValue() << " ;\n"
      << "\tlv2:microVersion " << version.fromLastOccurrenceOf (".", false, false).getIntValue() << " ;\n"
      << "\tui:ui <" << uri << ":UI> ;\n"
      << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
      << "\tlv2:extensionData state:interface ;\n"
      << "\tlv2:requiredFeature urid:map , opts:options , bufs:boundedBlockLength ;\n"
      << "\topts:supportedOption bufs:maxBlockLength ;\n";
    // The main group is named only when a bus of that direction exists, since plug:input_group_1
    // is declared only in that case.
    if (processor.getBusCount (true) > 0)
        t << "\tpg:mainInput plug:input_group_1 ;\n";
    if (processor.getBusCount (false) > 0)
        t << "\tpg:mainOutput plug:output_group_1 ;\n";

    juce::StringArray ports;
    // One counter covers every port in the order it is appended, so audio ports take 0 upward and
    // the fixed ports continue from there.
    uint32_t index = 0;
    for (auto const& a : audio)
    {
        juce::String port;
        port << "[\n\t\ta " << (a.input ? "lv2:InputPort" : "lv2:OutputPort") << " , lv2:AudioPort ;\n"
             << "\t\tlv2:index " << (int) index++ << " ;\n"
             << "\t\tlv2:symbol " << quoted ((a.input ? "audio_in_" : "audio_out_") + juce::String (a.number)) << " ;\n"
             << "\t\tlv2:name " << quoted ((a.input ? "Audio In " : "Audio Out ") + juce::String (a.number)) << " ;\n"
             << "\t\tpg:group plug:" << (a.input ? "input_group_" : "output_group_") << a.group;
        if (a.designation.isNotEmpty())
            port << " ;\n\t\tlv2:designation " << a.designation;
        port << " ;\n\t]";
        ports.add (port);
    }
    // JUCE's own ports, in its order. The event ports carry MIDI and the transport in, and nothing a
    // host needs out: the parameters travel through the control ports.
    auto const eventsSize = "\t\trsz:minimumSize " + juce::String (processor.getParameters().size() * 72 + 8192) + " ;\n";
    ports.add ("[\n\t\ta lv2:InputPort , atom:AtomPort ;\n" + eventsSize
               + "\t\tatom:bufferType atom:Sequence ;\n\t\tatom:supports midi:MidiEvent , time:Position ;\n"
               + "\t\tlv2:designation lv2:control ;\n\t\tlv2:index " + juce::String ((int) index++) + " ;\n"
               + "\t\tlv2:symbol \"in\" ;\n\t\tlv2:name \"In\" ;\n\t]");
    ports.add ("[\n\t\ta lv2:OutputPort , atom:AtomPort ;\n" + eventsSize
               + "\t\tatom:bufferType atom:Sequence ;\n\t\tlv2:index " + juce::String ((int) index++) + " ;\n"
               + "\t\tlv2:symbol \"out\" ;\n\t\tlv2:name \"Out\" ;\n\t]");
    ports.add ("[\n\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:latency ;\n"
               "\t\tlv2:index " + juce::String ((int) index++) + " ;\n\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n"
               "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
               "\t\tunits:unit units:frame ;\n\t]");
    ports.add ("[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:freeWheeling ;\n"
               "\t\tlv2:index " + juce::String ((int) index++) + " ;\n\t\tlv2:symbol \"freeWheeling\" ;\n\t\tlv2:name \"Free Wheeling\" ;\n"
               "\t\tlv2:default 0.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
               "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n\t]");
    ports.add ("[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:enabled ;\n"
               "\t\tlv2:index " + juce::String ((int) index++) + " ;\n\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:name \"Enabled\" ;\n"
               "\t\tlv2:default 1.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
               "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n\t]");
    // Debug-only check that the control ports start where firstControlPort says. Example: two
    // audio inputs and two audio outputs take indices 0–3 and the five fixed ports take 4–8, so
    // the first control port is 9.
    jassert (index == firstControlPort (processor));
    for (auto* p : controlParameters (processor))
        ports.add (controlPort (*p, index++));

    // The final " ." closes the statement about the plugin that was opened at its URI above.
    t << "\tlv2:port " << ports.joinIntoString (" , ") << " .\n";
    return t;
}

// The editor is an X11 window of fixed size, driven by the host's idle calls, reaching the
// processor through instance access.
juce::String uiText (juce::String const& uri)
{
    // The subject uri + ":UI" must match the UI that the manifest declares.
    juce::String t;
    t << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
         "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
         "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
         "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
         "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n"
      << "<" << uri << ":UI>\n"
         "\tlv2:extensionData ui:idleInterface , opts:interface , ui:resize ;\n"
         "\tlv2:requiredFeature ui:idleInterface , urid:map , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
         "\tlv2:optionalFeature ui:noUserResize , ui:resize , opts:options ;\n"
         "\topts:supportedOption ui:scaleFactor , param:sampleRate .\n";
    return t;
}
} // namespace

BundleText describeBundle (TavrinProcessor& processor, juce::String const& uri, juce::String const& binary)
{
    // The four texts are in the member order of BundleText: manifest, dsp, ui, presets.
    return { manifestText (processor, uri, binary), dspText (processor, uri), uiText (uri), presetsText (processor, uri) };
}

bool writeBundle (BundleText const& text, juce::File const& folder)
{
    auto ok = true;
    // Because each write is evaluated before "&& ok", every file is attempted even after an
    // earlier one fails; ok stays false once any write fails. The text is written without
    // conversion to Unicode and without a byte-order mark, with "\n" line endings.
    for (auto const& [name, content] : { std::pair { "manifest.ttl", &text.manifest }, std::pair { "dsp.ttl", &text.dsp },
                                         std::pair { "ui.ttl", &text.ui }, std::pair { "presets.ttl", &text.presets } })
        ok = folder.getChildFile (name).replaceWithText (*content, false, false, "\n") && ok;
    return ok;
}
} // namespace tvr::lv2
