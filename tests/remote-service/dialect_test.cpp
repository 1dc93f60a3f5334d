/*
 * Checks that SqlDialect::translate turns server-dialect statement text into a list of statements
 * for the local engine, and that it throws DialectError on text it cannot split into tokens. Each
 * case pairs one input with the exact list it must yield, so an insert followed by a
 * SCOPE_IDENTITY select, with or without a semicolon, must come back as two separate entries.
 */
#include "remote-service/SqlDialect.h"

#include <gtest/gtest.h>

TEST(SqlDialect, RewritesTheServerDialectTokenByToken)
{
    struct Case {
        const char* in;
        std::vector<std::string> out;
    };
    // These cases show that + becomes || only next to a string literal or a CAST to a character
    // type. CAST(x AS int) + 1 stays arithmetic, and a + inside a quoted literal is left alone.
    const Case cases[] = {
        {"select top(1) a from T where b = :B", {"select a from T where b = :B LIMIT 1"}},
        {"select top 5 a from T order by a", {"select a from T order by a LIMIT 5"}},
        {"select distinct top(2) a from T", {"select distinct a from T LIMIT 2"}},
        {"select a from T where x in (select top(1) y from U order by y)",
         {"select a from T where x in (select y from U order by y LIMIT 1)"}},
        {"select 'A' + b + 'C' from T", {"select 'A' || b || 'C' from T"}},
        {"select a + 1, CAST(x AS varchar(36)) + y from T", {"select a + 1, CAST(x AS varchar(36)) || y from T"}},
        {"select y + CAST(x as nvarchar(10)) from T", {"select y || CAST(x as nvarchar(10)) from T"}},
        {"select CAST(x AS int) + 1 from T", {"select CAST(x AS int) + 1 from T"}},
        {"select 'it''s' + a from T", {"select 'it''s' || a from T"}},
        {"select N'x' + a from dbo.T", {"select 'x' || a from T"}},
        {"select [Mandant_ID] from [T]", {"select \"Mandant_ID\" from \"T\""}},
        {"select getdate() as now, 'a+b' as t", {"select getdate() as now, 'a+b' as t"}},
        {"insert into T (a) values (:a); select SCOPE_IDENTITY() as ID",
         {"insert into T (a) values (:a)", "select SCOPE_IDENTITY() as ID"}},
        {"insert into T (a) values (:a) select SCOPE_IDENTITY() as ID",
         {"insert into T (a) values (:a)", "select SCOPE_IDENTITY() as ID"}},
        {"insert into T (a) select b from U", {"insert into T (a) select b from U"}},
        {"update T set a = 1 -- comment\n where b = 2;", {"update T set a = 1 where b = 2"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqlDialect::translate(c.in), c.out) << c.in;
}

TEST(SqlDialect, RefusesTextItCannotTokenize)
{
    // Each input here must throw rather than yield a partial translation: unbalanced quotes,
    // brackets, parentheses or comments, a top with no count, or no statement at all.
    for (const char* bad : {"select 'open", "select (a from T", "select a) from T", "select top from T", "", " ; ",
                            "select [open from T", "select 1 /* open"})
        EXPECT_THROW(SqlDialect::translate(bad), DialectError) << bad;
}
