/*
 * Turns a comma-separated table into one list of points per curve. readCsvTable splits the header
 * first, because its width fixes the number of curves, then adds each filled cell to its curve
 * together with the row's abscissa. Curves can therefore differ in length and sample positions.
 * Cells are split at every comma, with no treatment of quotes.
 */
#include "csv_table.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace filmlab {

namespace {

std::vector<std::string> splitCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) {
        // The file is opened in binary mode, so a CRLF line still ends in a carriage return, which
        // would otherwise stay in the last header name or number.
        if (!cell.empty() && cell.back() == '\r')
            cell.pop_back();
        cells.push_back(cell);
    }
    // getline yields nothing after a final comma, so "1,2," would give two cells; the empty third
    // is added here.
    if (!line.empty() && line.back() == ',')
        cells.emplace_back();
    return cells;
}

}  // namespace

bool parseNumber(const std::string& text, const std::string& path, int lineNo, double& value, std::string& error)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    value = std::strtod(begin, &end);
    if (end != begin && *end == '\0' && errno != ERANGE)
        return true;
    error = path + ":" + std::to_string(lineNo) + ": not a number: '" + text + "'";
    return false;
}

const Samples* CsvTable::column(const std::string& name, std::string& error) const
{
    // Header entry 0 names the abscissa, hence the offset of one: header[2] belongs to columns[1].
    // The pointer returned refers into this table and is valid only while its columns are.
    for (size_t i = 1; i < header.size(); ++i)
        if (header[i] == name)
            return &columns[i - 1];
    error = path + ": no column '" + name + "'";
    return nullptr;
}

bool CsvTable::has(const std::string& name) const
{
    for (size_t i = 1; i < header.size(); ++i)
        if (header[i] == name)
            return true;
    return false;
}

std::optional<CsvTable> readCsvTable(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    CsvTable t;
    t.path = path;
    std::string line;
    if (!std::getline(in, line)) {
        error = path + ": empty file";
        return std::nullopt;
    }
    t.header = splitCells(line);
    if (t.header.size() < 2) {
        error = path + ": fewer than two columns";
        return std::nullopt;
    }
    t.columns.resize(t.header.size() - 1);
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line == "\r")
            continue;
        std::vector<std::string> cells = splitCells(line);
        if (cells.empty() || cells[0].empty())
            continue;
        double x = 0.0;
        if (!parseNumber(cells[0], path, lineNo, x, error))
            return std::nullopt;
        // Rows may be shorter than the header, and cells beyond it are ignored. The row "1.0,,0.5"
        // adds the point (1.0, 0.5) to the second curve and nothing to the first.
        for (size_t c = 1; c < cells.size() && c < t.header.size(); ++c) {
            if (cells[c].empty())
                continue;
            double y = 0.0;
            if (!parseNumber(cells[c], path, lineNo, y, error))
                return std::nullopt;
            t.columns[c - 1].x.push_back(x);
            t.columns[c - 1].y.push_back(y);
        }
    }
    return t;
}

}  // namespace filmlab
