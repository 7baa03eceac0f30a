#include "csv_table.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace filmlab {

namespace {

std::vector<std::string> splitCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) {
        if (!cell.empty() && cell.back() == '\r')
            cell.pop_back();
        cells.push_back(cell);
    }
    if (!line.empty() && line.back() == ',')
        cells.emplace_back();
    return cells;
}

double parseNumber(const std::string& text, const std::string& path, int lineNo)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || errno == ERANGE)
        throw std::runtime_error(path + ":" + std::to_string(lineNo) + ": not a number: '" + text + "'");
    return v;
}

}  // namespace

const Samples& CsvTable::column(const std::string& name) const
{
    for (size_t i = 1; i < header.size(); ++i)
        if (header[i] == name)
            return columns[i - 1];
    throw std::runtime_error(path + ": no column '" + name + "'");
}

bool CsvTable::has(const std::string& name) const
{
    for (size_t i = 1; i < header.size(); ++i)
        if (header[i] == name)
            return true;
    return false;
}

CsvTable readCsvTable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    CsvTable t;
    t.path = path;
    std::string line;
    if (!std::getline(in, line))
        throw std::runtime_error(path + ": empty file");
    t.header = splitCells(line);
    if (t.header.size() < 2)
        throw std::runtime_error(path + ": fewer than two columns");
    t.columns.resize(t.header.size() - 1);
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line == "\r")
            continue;
        std::vector<std::string> cells = splitCells(line);
        if (cells.empty() || cells[0].empty())
            continue;
        double x = parseNumber(cells[0], path, lineNo);
        for (size_t c = 1; c < cells.size() && c < t.header.size(); ++c) {
            if (cells[c].empty())
                continue;
            t.columns[c - 1].x.push_back(x);
            t.columns[c - 1].y.push_back(parseNumber(cells[c], path, lineNo));
        }
    }
    return t;
}

}  // namespace filmlab
