#ifndef LUMBRA_FILMLAB_CSV_TABLE_H
#define LUMBRA_FILMLAB_CSV_TABLE_H
// Reader for the datasheet tables: one header row, abscissa in column 1, one curve per
// further column, each curve with its own sample points (empty cells where it has none).
#include <optional>
#include <string>
#include <vector>

namespace filmlab {

struct Samples {
    std::vector<double> x;
    std::vector<double> y;
};

struct CsvTable {
    std::vector<std::string> header;
    std::vector<Samples> columns;  // columns[0] is the first curve (header[1])

    // The curve under a header name; null, with the file and the name in error, if absent.
    const Samples* column(const std::string& name, std::string& error) const;
    bool has(const std::string& name) const;
    std::string path;
};

// Empty, with the path (and the line) in error, on a missing file or a malformed number.
std::optional<CsvTable> readCsvTable(const std::string& path, std::string& error);

// The whole of `text` as a number (what strtod reads, nothing left over, not out of range);
// false, with "<path>:<line>: not a number: '<text>'" in error, otherwise.
bool parseNumber(const std::string& text, const std::string& path, int lineNo, double& value, std::string& error);

}  // namespace filmlab

#endif
