/*
 * Ranks candidate names by how few edits separate them from a mistyped word, ignoring case, and
 * phrases the best ones as a question. Candidates too far away are dropped, so the result may be
 * empty.
 */
#include "cli/Suggest.h"

#include <algorithm>
#include <cctype>

namespace lumbra::cli {
namespace {

std::string lower(std::string s)
{
    // The cast matters because tolower is undefined for negative char values.
    for (char& c : s)
        c = char(std::tolower((unsigned char)c));
    return s;
}

// Levenshtein distance with adjacent transpositions counted as one edit.
size_t editDistance(const std::string& a, const std::string& b)
{
    // d[i][j] is the cost of turning the first i letters of a into the first j of b.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap of neighbours costs one edit, not two: "gian" is 1 from "gain".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string> nearestNames(const std::string& word, const std::vector<std::string>& candidates)
{
    const std::string w = lower(word);
    // An empty word would otherwise match any name of one or two letters.
    if (w.empty())
        return {};
    // A third of the word may be wrong, at least two letters, so short names still match a slip.
    const size_t limit = std::max<size_t>(2, w.size() / 3);
    std::vector<std::pair<size_t, std::string>> close;
    for (const std::string& c : candidates) {
        const std::string lc = lower(c);
        size_t d = editDistance(w, lc);
        // Lets a fragment match a long name: "sat" is 7 edits from "saturation", over the limit of
        // 2, but is admitted at 2, behind closer matches.
        if (d > limit && w.size() >= 3 && lc.find(w) != std::string::npos)
            d = limit;
        if (d <= limit)
            close.emplace_back(d, c);
    }
    // Stable, so equally close names keep the order of the candidates.
    std::stable_sort(close.begin(), close.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> names;
    for (const auto& c : close)
        if (names.size() < 3 && std::find(names.begin(), names.end(), c.second) == names.end())
            names.push_back(c.second);
    return names;
}

std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates)
{
    const auto names = nearestNames(word, candidates);
    if (names.empty())
        return "";
    std::string s = "; did you mean ";
    // Three names read "a", "b" or "c"; two are joined by "or" alone.
    for (size_t i = 0; i < names.size(); ++i)
        s += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + ("\"" + names[i] + "\"");
    return s + "?";
}

}  // namespace lumbra::cli
