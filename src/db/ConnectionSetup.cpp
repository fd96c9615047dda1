/*
 * Puts a connection definition into a Connection. Define and both SetUpConnection overloads close
 * the connection and clear its parameters first, so nothing of the old definition stays. For a
 * kind with a local client preparer, UseLocalClient releases the kind's driver link and points it
 * at the prepared home folder and library. The definition is set after that.
 */
#include "db/ConnectionSetup.h"

#include "core/Error.h"
#include "core/KindDescriptor.h"
#include "core/LocalClients.h"

namespace brivel::db {

namespace {

void CloseAndClear(Connection& conn)
{
    conn.close();
    conn.clearParams();
}

void SetDefinition(Connection& conn, const ConnectionDefinition& def)
{
    conn.setDriverID(def.driverID());
    // Parameters are added onto the current ones, so every caller clears first.
    for (const auto& [name, value] : def.params())
        conn.setParam(name, value);
}

} // namespace

void Define(Connection& conn, const ConnectionDefinition& def)
{
    CloseAndClear(conn);
    SetDefinition(conn, def);
}

void UseLocalClient(Connection& conn, TTipoBanco kind, const std::string& folder, const SetupLog& log)
{
    const KindDescriptor& k = KindOf(kind);
    if (!k.prepareLocalClient)
        return;
    DriverLink* link = conn.links().of(k.driverId);
    // A kind that has a preparer but no matching link among the connection's links is an Error.
    if (!link)
        throw Error(std::string("Nenhuma ligação de biblioteca cliente para ") + k.displayName + ".");
    const LocalClientSetup setup = k.prepareLocalClient(folder);
    // The next open takes the library named now, not one an earlier open took.
    link->Release();
    link->VendorHome = setup.homeFolder;
    link->VendorLib = setup.libraryPath;
    if (log && !setup.logLine.empty())
        log(setup.logLine);
}

void SetUpConnection(Connection& conn, const ConnectionFields& fields, const std::string& clientFolder,
                     const SetupLog& log)
{
    CloseAndClear(conn);
    // Runs after the close, so the link is never released under an open connection, and before the
    // definition is set.
    UseLocalClient(conn, fields.kind(), clientFolder, log);
    SetDefinition(conn, DefinitionFor(fields));
}

// Leaves the driver links as they are, so a library chosen by an earlier UseLocalClient still
// applies.
void SetUpConnection(Connection& conn, const ConnectionFields& fields)
{
    CloseAndClear(conn);
    SetDefinition(conn, DefinitionFor(fields));
}

} // namespace brivel::db
