/*
 * Builds the demo's notes from three phrase specs and keeps them in a function-local static
 * SungLine, so every caller shares one line built on first use.
 */
#include "DemoPhrase.h"


namespace tvr::render
{
namespace
{
// Three phrases of a tune in D major (D4 = 62) with a rest after each; each phrase is legato.
struct PhraseSpec
{
    double start;
    std::vector<std::pair<int, char>> notes;
    std::vector<double> lengths;
};

std::vector<DemoNote> buildNotes()
{
    // Each note starts where the one before it ends: phrase one starts at 0.25, its lengths add up
    // to 2.38, and it ends at 2.63. Phrase two starts at 3.13, which leaves a 0.5 s rest.
    std::vector<PhraseSpec> const phrases {
        { 0.25, { { 62, 'a' }, { 66, 'o' }, { 69, 'a' }, { 67, 'e' }, { 66, 'o' } }, { 0.38, 0.38, 0.60, 0.34, 0.68 } },
        { 3.13, { { 64, 'i' }, { 67, 'e' }, { 71, 'a' }, { 69, 'o' }, { 67, 'u' }, { 64, 'e' } },
          { 0.34, 0.34, 0.64, 0.38, 0.34, 0.60 } },
        { 6.27, { { 69, 'a' }, { 66, 'o' }, { 74, 'a' }, { 73, 'e' }, { 69, 'i' }, { 62, 'o' } },
          { 0.34, 0.34, 0.68, 0.34, 0.38, 0.90 } },
    };
    std::vector<DemoNote> out;
    for (auto const& p : phrases)
    {
        auto t = p.start;
        for (size_t i = 0; i < p.notes.size(); ++i)
        {
            out.push_back ({ p.notes[i].first, t, t + p.lengths[i], p.notes[i].second });
            t += p.lengths[i];
        }
    }
    return out;
}

} // namespace

SungLine const& DemoPhrase::line()
{
    static SungLine const phrase { buildNotes() };
    return phrase;
}

double DemoPhrase::lengthSeconds()
{
    // The last phrase starts at 6.27 and lasts 2.98 s, ending at 9.25, and 0.25 s is added after
    // it, for 9.5 s in all.
    return notes().back().end + 0.25;
}
} // namespace tvr::render
