// Every remote statement text the client sends runs on the service. Add each new statement family
// to the catalogue below.

#include "platform/remote/RemoteDataset.h"
#include "store/LoginStatements.h"
#include "sync/SyncStatements.h"
#include "support/RemoteServiceFixture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A value of the parameter's likely kind: ids and PINs are numbers, the rest text.
void bindPlausibly(RemoteDataset& ds)
{
    static const QRegularExpression param(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    auto it = param.globalMatch(ds.sql());
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (name.endsWith(QLatin1String("_ID"), Qt::CaseInsensitive) || name.endsWith(QLatin1String("PIN"), Qt::CaseInsensitive))
            ds.setInt(name, 1);
        else
            ds.setText(name, QStringLiteral("x"));
    }
}

}

TEST(StatementCatalogue, EveryLoginStatementRunsOnTheService)
{
    RemoteServiceFixture service;
    RemoteConnection connection;
    for (const char* sql : LoginStatements::All) {
        RemoteDataset ds(connection);
        ds.setSql(QString::fromLatin1(sql));
        bindPlausibly(ds);
        EXPECT_NO_THROW(ds.open()) << sql;
    }
}

TEST(StatementCatalogue, EverySynchronisationStatementRunsOnTheService)
{
    RemoteServiceFixture service;
    RemoteConnection connection;
    for (const SyncStatements::Entry& e : SyncStatements::All()) {
        RemoteDataset ds(connection);
        ds.setSql(e.sql);
        bindPlausibly(ds);
        if (e.sql.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive))
            EXPECT_NO_THROW(ds.open()) << e.step << ": " << e.sql.toStdString();
        else
            EXPECT_NO_THROW(ds.execute()) << e.step << ": " << e.sql.toStdString();
    }
}
