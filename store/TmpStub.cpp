/*
 * Implements three Tdm helpers: a choice between two fixed colour values by byte sum, a swap of
 * the low and third bytes with the top byte set, and creation of the local tables.
 */
#include "dm1.h"
// Example: 100+150+200 = 450 exceeds 384, so the first value is returned. An input of 0 is treated
// as all bytes 0xFF.
std::uint32_t Tdm::KontrastFarbe(std::uint32_t c) { if (c == 0) c = 0xFFFFFFFFu; unsigned s = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF); return s > 384 ? 0xFF000000u : 0xFFFFFFFFu; }
std::uint32_t Tdm::ColorToAlphaColor_Aus_ostrada(std::uint32_t v) { return 0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF); }
#include "LocalSchema.h"
#include "DM_Sqlite1.h"
void Tdm::SQLiteDB_Erstellen() { for (const auto& t : localSchemaTables()) TMeineFDConnection::getInstance()->exec(createTableSql(t)); }
