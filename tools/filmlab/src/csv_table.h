#ifndef LUMBRA_FILMLAB_CSV_TABLE_H
#define LUMBRA_FILMLAB_CSV_TABLE_H
// Reader for the datasheet tables: one header row, abscissa in column 1, one curve per
// further column, each curve with its own sample points (empty cells where it has none).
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

    // The curve under a header name; throws std::runtime_error naming the file if absent.
    const Samples& column(const std::string& name) const;
    bool has(const std::string& name) const;
    std::string path;
};

// Throws std::runtime_error with the path on a missing file or a malformed number.
CsvTable readCsvTable(const std::string& path);

}  // namespace filmlab

#endif
