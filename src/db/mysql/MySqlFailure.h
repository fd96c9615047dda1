#pragma once
#include "core/Error.h"

#include <string>

namespace brivel::db {

// The likely cause of a MySQL/MariaDB client error (mysql_errno, mysql_error);
// `login`: the error ended the connect.
FailureCause MySqlFailureCause(unsigned int code, const std::string& text, bool login);

} // namespace brivel::db
