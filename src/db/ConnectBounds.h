#pragma once
// How long a connect may wait for the server before it fails, per kind: long
// enough for a distant server, short enough that a wrong address does not look
// like a hung wizard. Each client library is given its bound as its own timeout.
namespace brivel::db {

inline constexpr int kConnectBoundSeconds = 10;        // PostgreSQL, MariaDB/MySQL, Firebird (per address)
inline constexpr int kOdbcLoginBoundSeconds = 15;      // SQL Server: the ODBC driver's login timeout
inline constexpr int kOracleConnectBoundSeconds = 15;  // Oracle: the connect descriptor's CONNECT_TIMEOUT

} // namespace brivel::db
