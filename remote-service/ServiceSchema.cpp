#include "ServiceSchema.h"

#include "platform/remote/RemoteTables.h"

namespace {

std::string quoted(const QString& name)
{
    return "\"" + name.toStdString() + "\"";
}

}

namespace ServiceSchema {

std::vector<std::string> createStatements()
{
    std::vector<std::string> out;
    for (const QString& sql : remoteServerSchemaSql())
        out.push_back(sql.toStdString());

    for (const RemoteTableDef& t : remoteTables()) {
        if (t.isView())
            continue;
        const std::string name = quoted(t.name);
        const std::string bare = t.name.toStdString();
        // The client looks rows up by their id within the tenant, and downloads by stamp.
        if (t.columns.size() > 1 && t.columns[0].name == QLatin1String("Mandant_ID") &&
            t.columns[1].kind == RemoteKind::Int)
            out.push_back("CREATE INDEX " + quoted("ix_" + t.name) + " ON " + name + " (Mandant_ID, " +
                          quoted(t.columns[1].name) + ")");
        // Records that still wait for their ids are looked for by MobileID within the tenant.
        for (const auto& c : t.columns)
            if (c.name.compare(QLatin1String("MobileID"), Qt::CaseInsensitive) == 0)
                out.push_back("CREATE INDEX " + quoted("ix_mobile_" + t.name) + " ON " + name + " (Mandant_ID, " +
                              quoted(c.name) + ")");
        if (remoteHasChangeStamp(t)) {
            out.push_back("CREATE INDEX " + quoted("ix_stamp_" + t.name) + " ON " + name + " (Mandant_ID, MUTTimeStamp)");
            // The stamp of every change comes from the server; the update trigger lets its own
            // update (which changes the stamp) pass.
            out.push_back("CREATE TRIGGER " + quoted("stamp_ins_" + t.name) + " AFTER INSERT ON " + name +
                          " BEGIN UPDATE " + name + " SET MUTTimeStamp = moravel_stamp() WHERE rowid = NEW.rowid; END");
            out.push_back("CREATE TRIGGER " + quoted("stamp_upd_" + t.name) + " AFTER UPDATE ON " + name +
                          " WHEN NEW.MUTTimeStamp IS OLD.MUTTimeStamp BEGIN UPDATE " + name +
                          " SET MUTTimeStamp = moravel_stamp() WHERE rowid = NEW.rowid; END");
        }
        // Every change but the clients' own report in SyncVersion moves the tenant's server stamp.
        if (bare != "SyncVersion" && bare != "Mandant" && !t.columns.empty() &&
            t.columns[0].name == QLatin1String("Mandant_ID")) {
            for (const char* ev : {"INSERT", "UPDATE", "DELETE"}) {
                const std::string row = std::string(ev) == "DELETE" ? "OLD" : "NEW";
                out.push_back("CREATE TRIGGER " + quoted(QStringLiteral("server_%1_%2").arg(QLatin1String(ev), t.name)) +
                              " AFTER " + ev + " ON " + name +
                              " BEGIN UPDATE SyncVersion SET dtServer = moravel_stamp() WHERE Mandant_ID = " + row +
                              ".Mandant_ID; END");
            }
        }
    }
    return out;
}

}
