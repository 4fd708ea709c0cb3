// ROWID values: the text form of a row's address. A row of table "S.T" is
// addressed by its SQLite rowid, written as Oracle writes an extended ROWID:
// 18 characters of the base-64 alphabet A-Z a-z 0-9 + /.
#pragma once

#include <cstdint>
#include <string>

namespace ociemu {

std::string RowidText(std::int64_t rowid);

}  // namespace ociemu
