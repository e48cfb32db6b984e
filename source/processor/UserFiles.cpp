#include "UserFiles.h"
#include "InputLimits.h"
#include "TavrinProcessor.h"

#include <cmath>
#include <filesystem>

namespace tvr
{
bool writeFileAtomically (juce::File const& target, void const* data, size_t numBytes)
{
    auto const dir = target.getParentDirectory();
    if (! dir.isDirectory())
        return false;

    // Hidden and without the target's extension, so a leftover never shows up in a listing.
    auto const temp = dir.getChildFile ("." + target.getFileName() + "."
                                        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
    bool written = false;
    {
        juce::FileOutputStream out (temp);
        if (out.openedOk())
        {
            written = numBytes == 0 || out.write (data, numBytes);
            out.flush(); // fsync on POSIX, so the rename never publishes an unwritten file
            written = written && out.getStatus().wasOk();
        }
    }

    if (written)
    {
        // rename() replaces the target in one step; there is no moment without a file.
        std::error_code ec;
        std::filesystem::rename (temp.getFullPathName().toStdString(), target.getFullPathName().toStdString(), ec);
        written = ! ec;
    }

    if (! written)
        temp.deleteFile();
    return written;
}

bool writeFileAtomically (juce::File const& target, juce::String const& utf8Text)
{
    return writeFileAtomically (target, utf8Text.toRawUTF8(), utf8Text.getNumBytesAsUTF8());
}

juce::Array<int> uniqueInts (juce::Array<int> const& values)
{
    juce::Array<int> out;
    for (auto v : values)
        out.addIfNotAlreadyThere (v);
    return out;
}

juce::Array<int> parseFavourites (juce::String const& text)
{
    juce::Array<int> out;
    for (auto const& piece : juce::StringArray::fromTokens (text, ",", ""))
    {
        auto const t = piece.trim();
        if (t.isNotEmpty())
            out.addIfNotAlreadyThere (t.getIntValue());
    }
    return out;
}

juce::String joinInts (juce::Array<int> const& values)
{
    juce::StringArray parts;
    for (auto v : values)
        parts.add (juce::String (v));
    return parts.joinIntoString (",");
}

std::unique_ptr<juce::PropertiesFile> openUiSettings (juce::File const& file)
{
    juce::PropertiesFile::Options o;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.millisecondsBeforeSaving = 3000;
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.processLock = nullptr;
    // PropertiesFile parses the whole file itself; one it could not survive is set aside first.
    return std::make_unique<juce::PropertiesFile> (setAsideIfRefused (file, limits::settingsBytes) ? file : juce::File(), o);
}

bool isGlobalUiKey (juce::String const& key)
{
    return key == "text" || key == "intro" || key == "tour" || key == "fmtlock";
}

namespace
{
// Owns the process-wide settings file. JUCE deletes it when its last user shuts JUCE down
// (a host unloading the plug-in); the next call after that simply opens the file again.
class GlobalUiHolder : public juce::DeletedAtShutdown
{
public:
    GlobalUiHolder() : file (openUiSettings (userDataDir().getChildFile ("ui.settings"))) {}
    ~GlobalUiHolder() override { clearSingletonInstance(); }

    std::unique_ptr<juce::PropertiesFile> file;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (GlobalUiHolder)
};

JUCE_IMPLEMENT_SINGLETON (GlobalUiHolder)

} // namespace

juce::String userPresetFileName (juce::String const& name)
{
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return {};

    auto const legal = juce::File::createLegalFileName (name);
    if (legal.isEmpty() || legal.containsOnly (". "))
        return {};

    // Windows treats these as devices whatever follows the first dot; a preset folder may be
    // copied there, and a file called "nul.tavrin" is one nobody can open or delete.
    auto const stem = legal.upToFirstOccurrenceOf (".", false, false).trimCharactersAtEnd (". ").toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return {};
    if (stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem[3] >= '1' && stem[3] <= '9')
        return {};
    return legal;
}

juce::File userPresetFile (juce::File const& folder, juce::String const& name)
{
    auto const leaf = userPresetFileName (name);
    if (leaf.isEmpty())
        return {};
    // Joined by hand: getChildFile reads a leading "~" as a home folder (or, for a user that does
    // not exist, as a path relative to the working directory), so "~Take" would leave the folder.
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + leaf + ".tavrin");
}

juce::ValueTree readPresetFile (juce::File const& file, juce::String* why)
{
    if (! file.existsAsFile())
        return {};
    auto const xml = readXmlFileChecked (file, limits::stateBytes, why);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

std::optional<double> storedValue (juce::ValueTree const& tree, juce::String const& ident, bool missingValueIsZero)
{
    auto const child = tree.getChildWithProperty ("id", ident);
    if (! child.isValid() || (! child.hasProperty ("value") && ! missingValueIsZero))
        return std::nullopt;
    auto const value = (double) child.getProperty ("value", 0.0);
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

juce::File userDataDir()
{
    auto const dir = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                         .getChildFile ("Application Support")
                         .getChildFile ("Tavrin");
    dir.createDirectory(); // a failure shows up later as nothing to read and writes that fail
    return dir;
}

juce::File userPresetDir()
{
    return userDataDir().getChildFile ("Presets");
}

juce::PropertiesFile& globalUi()
{
    return *GlobalUiHolder::getInstance()->file;
}

juce::Array<int> readFavouritesFile()
{
    auto const file = userDataDir().getChildFile ("favourites.txt");
    if (! file.existsAsFile())
        return {};
    return parseFavourites (readTextFileCapped (file, limits::favouritesBytes).value_or (juce::String()));
}

bool writeFavouritesFile (juce::Array<int> const& list)
{
    return writeFileAtomically (userDataDir().getChildFile ("favourites.txt"), joinInts (list));
}

float setWindowScale (double scale)
{
    auto const s = juce::jlimit (1.0f, 1.5f, std::isfinite (scale) ? (float) scale : 1.0f);
    auto& ui = globalUi();
    ui.setValue ("scale", juce::String (s)); // shortest text, so the page reads back 1.3, not 1.29999995
    ui.saveIfNeeded();
    return s;
}

double windowScale()
{
    return globalUi().getDoubleValue ("scale", 1.0);
}

juce::StringArray listUserPresets()
{
    juce::StringArray names;
    auto const dir = userPresetDir();
    if (! dir.isDirectory())
        return names;
    for (auto const& f : dir.findChildFiles (juce::File::findFiles, false, "*.tavrin"))
        names.add (f.getFileNameWithoutExtension());

    // Case-insensitive order; names differing only in case keep a fixed order between them.
    std::sort (names.begin(), names.end(), [] (juce::String const& a, juce::String const& b)
    {
        auto const c = a.compareIgnoreCase (b);
        return c != 0 ? c < 0 : a.compare (b) < 0;
    });
    return names;
}
} // namespace tvr

//==============================================================================
// The processor's own files: favourites, UI settings and user presets.
bool TavrinProcessor::setFavourites (juce::Array<int> const& indices)
{
    auto const list = tvr::uniqueInts (indices);
    shellState.setFavourites (list);
    return tvr::writeFavouritesFile (list);
}

void TavrinProcessor::setUiValue (juce::String const& key, juce::var const& value)
{
    if (key == "grain")
    {
        shellState.setFilmGrain ((bool) value);
        return;
    }
    if (key.isEmpty())
        return;

    shellState.setUiProperty (key, value);
    if (tvr::isGlobalUiKey (key))
    {
        auto& ui = tvr::globalUi();
        ui.setValue (key, value); // booleans become "1" / "0" as text
        ui.saveIfNeeded();
    }
}

juce::var TavrinProcessor::uiState() const
{
    auto* obj = new juce::DynamicObject();
    juce::var result (obj);

    auto& ui = tvr::globalUi();
    auto const& all = ui.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
    {
        auto const v = all.getAllValues()[i];
        obj->setProperty (all.getAllKeys()[i], v == "1" ? juce::var (true) : v == "0" ? juce::var (false) : juce::var (v));
    }
    for (auto const& entry : shellState.uiProperties())
        obj->setProperty (entry.name, entry.value);
    obj->setProperty ("grain", shellState.filmGrain());
    obj->setProperty ("scale", ui.getDoubleValue ("scale", 1.0));
    return result;
}

TavrinProcessor::UserPresetResult TavrinProcessor::saveUserPreset (juce::String const& name)
{
    auto const trimmed = name.trim();
    if (tvr::userPresetFileName (trimmed).isEmpty())
        return {};

    auto const dir = tvr::userPresetDir();
    dir.createDirectory();
    auto const file = tvr::userPresetFile (dir, trimmed);

    auto state = apvts.copyState();
    state.setProperty ("preset", shellState.currentPreset(), nullptr);
    state.setProperty ("name", trimmed, nullptr);

    UserPresetResult result;
    result.path = file.getFullPathName();
    if (auto xml = state.createXml())
        result.ok = tvr::writeFileAtomically (file, xml->toString()); // declaration, CR LF, wrapped at 60
    if (result.ok)
        shellState.setUserShow (trimmed); // the values in force are now that file's
    return result;
}

bool TavrinProcessor::loadUserPreset (juce::String const& name)
{
    auto const tree = tvr::readPresetFile (tvr::userPresetFile (tvr::userPresetDir(), name));
    if (! tree.isValid())
        return false;

    // Locks guard factory loads only: a user preset is the user's own complete choice.
    tvr::forEachStoredValue (*this, tree, true, [] (juce::RangedAudioParameter& p, float normalised)
    {
        p.beginChangeGesture();
        p.setValueNotifyingHost (normalised);
        p.endChangeGesture();
    });

    if (tree.hasProperty ("preset"))
        shellState.setCurrentPreset (tvr::clampPresetIndex ((int) tree.getProperty ("preset")));
    shellState.setUserShow (name.trim()); // the name the user chose it by, as the list shows it
    return true;
}
