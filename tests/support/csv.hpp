// SPDX-License-Identifier: MIT
#pragma once
// Published vectors in comma-separated files with a header line: each row as a map from column name to
// field, fields without quoting (as the vector files have them).

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarkel::test {

using CsvRow = std::map<std::string, std::string>;

// The rows of the file at path, by the names of its header; throws when the file cannot be read or a row
// has another count of fields than the header.
inline std::vector<CsvRow> readCsv(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  const auto split = [](std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::stringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
  };
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> names = split(line);
  std::vector<CsvRow> rows;
  while (std::getline(in, line)) {
    if (line.empty() || line == "\r") continue;
    const std::vector<std::string> fields = split(line);
    if (fields.size() != names.size()) throw std::runtime_error("malformed row in " + path + ": " + line);
    CsvRow row;
    for (std::size_t i = 0; i < names.size(); ++i) row[names[i]] = fields[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tarkel::test
