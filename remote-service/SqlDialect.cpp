/*
 * Turns a batch of the dialect's SQL into SQLite statements in stages: tokenize cuts the text into
 * words, literals, quoted names, numbers, :parameters, punctuation and white space; splitBatch
 * cuts that token list into statements; rewrite changes each statement's tokens; join glues them
 * back into text. Comments become single blank tokens, so the output never carries them. The index
 * helpers return -1 when nothing is found, and their callers check for it. Every failure is thrown
 * as a DialectError.
 */
#include "SqlDialect.h"

#include <algorithm>
#include <cctype>

namespace {

// A Space token always holds one blank, whatever run of white space or comment it replaces, so the
// joined text does not depend on the input's layout.
enum class Tok { Word, String, Number, Param, Quoted, Punct, Space };

struct Token {
    Tok kind;
    std::string text;
};

// '@' and '#' may start a word, so @var and #temp tokenize as single words; bytes from 0x80 up
// count as letters so that UTF-8 names stay whole.
bool isWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80 || c == '@' || c == '#'; }
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80 || c == '$' || c == '@' || c == '#'; }

using SqlDialect::lower;

std::vector<Token> tokenize(const std::string& s)
{
    std::vector<Token> out;
    size_t i = 0;
    const size_t n = s.size();
    // Only '[' closes with a different character; '"' and '`' close with themselves.
    auto closing = [&](char open) -> char { return open == '[' ? ']' : open; };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t start = i;
        if (std::isspace(c)) {
            while (i < n && std::isspace(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Tok::Space, " "});
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            // A line comment runs up to the newline, which the white-space branch then takes; at
            // the end of the text it simply stops at n.
            while (i < n && s[i] != '\n')
                ++i;
            out.push_back({Tok::Space, " "});
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            if (end == std::string::npos)
                throw DialectError("unterminated comment");
            i = end + 2;
            out.push_back({Tok::Space, " "});
        } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < n && s[i + 1] == '\'')) {
            if (c != '\'')
                ++i; // N'...' is a Unicode literal there; every literal is Unicode here
            // litStart is taken after the N has been skipped, so the token starts at the quote and
            // the N is dropped: N'ab' becomes 'ab'.
            const size_t litStart = i;
            ++i;
            for (;;) {
                if (i >= n)
                    throw DialectError("unterminated string literal");
                if (s[i] == '\'') {
                    // A doubled quote is an escaped quote inside the literal. It is kept as
                    // written, and SQLite reads it the same way.
                    if (i + 1 < n && s[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            // The String token keeps its surrounding quotes.
            out.push_back({Tok::String, s.substr(litStart, i - litStart)});
        } else if (c == '"' || c == '[' || c == '`') {
            const char close = closing(static_cast<char>(c));
            ++i;
            // Quoted names have no escape: the first closing character ends the name, so [a]]b]
            // ends at the first ']'.
            while (i < n && s[i] != close)
                ++i;
            if (i >= n)
                throw DialectError("unterminated quoted name");
            ++i;
            // Brackets become double quotes, which SQLite reads the same way.
            std::string name = s.substr(start + 1, i - start - 2);
            // A double quote inside the name would end the rewritten "..." name early, so such
            // names are refused.
            if (name.find('"') != std::string::npos)
                throw DialectError("quote inside a quoted name");
            out.push_back({Tok::Quoted, "\"" + name + "\""});
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // Letters and dots are taken too, so 12.50, 1e5 or 0x1F each become one Number token.
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                ++i;
            out.push_back({Tok::Number, s.substr(start, i - start)});
        } else if (c == ':' && i + 1 < n && isWordStart(static_cast<unsigned char>(s[i + 1]))) {
            ++i;
            while (i < n && isWordChar(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Tok::Param, s.substr(start, i - start)});
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Tok::Word, s.substr(start, i - start)});
        } else {
            // Only these pairs become two-character tokens; every other character is a token of
            // its own.
            static const char* twoChar[] = {"<>", "<=", ">=", "!=", "||", "=="};
            std::string p(1, static_cast<char>(c));
            if (i + 1 < n) {
                const std::string two = s.substr(i, 2);
                for (const char* t : twoChar) {
                    if (two == t)
                        p = two;
                }
            }
            // Advances by one or two characters, depending on which punctuation token matched.
            i += p.size();
            out.push_back({Tok::Punct, p});
        }
    }
    return out;
}

// isWord compares in lower case, so w must be given in lower case; isPunct compares exactly.
bool isWord(const Token& t, const char* w) { return t.kind == Tok::Word && lower(t.text) == w; }
bool isPunct(const Token& t, const char* p) { return t.kind == Tok::Punct && t.text == p; }

// Index of the next / previous token that is not white space, or -1.
long nextSig(const std::vector<Token>& t, long i)
{
    for (long k = i + 1; k < static_cast<long>(t.size()); ++k)
        if (t[static_cast<size_t>(k)].kind != Tok::Space)
            return k;
    return -1;
}
long prevSig(const std::vector<Token>& t, long i)
{
    for (long k = i - 1; k >= 0; --k)
        if (t[static_cast<size_t>(k)].kind != Tok::Space)
            return k;
    return -1;
}

// For a "(" at index open: the index of its ")" or -1.
long matchingClose(const std::vector<Token>& t, long open)
{
    // Counting starts at open itself, so its "(" raises the depth to 1, and the ")" that brings
    // the depth back to 0 is returned. For "( a ( b ) )" at index 0 that is the last token.
    int depth = 0;
    for (long k = open; k < static_cast<long>(t.size()); ++k) {
        if (isPunct(t[static_cast<size_t>(k)], "("))
            ++depth;
        else if (isPunct(t[static_cast<size_t>(k)], ")") && --depth == 0)
            return k;
    }
    return -1;
}
long matchingOpen(const std::vector<Token>& t, long close)
{
    int depth = 0;
    for (long k = close; k >= 0; --k) {
        if (isPunct(t[static_cast<size_t>(k)], ")"))
            ++depth;
        else if (isPunct(t[static_cast<size_t>(k)], "(") && --depth == 0)
            return k;
    }
    return -1;
}

// True when the bracket group open..close is the argument list of a CAST to a character type.
bool isTextCast(const std::vector<Token>& t, long open, long close)
{
    const long kw = prevSig(t, open);
    if (kw < 0 || !isWord(t[static_cast<size_t>(kw)], "cast"))
        return false;
    int depth = 0;
    for (long k = open; k <= close; ++k) {
        const Token& tok = t[static_cast<size_t>(k)];
        if (isPunct(tok, "("))
            ++depth;
        else if (isPunct(tok, ")"))
            --depth;
        else if (depth == 1 && isWord(tok, "as")) {
            const long ty = nextSig(t, k);
            if (ty < 0)
                return false;
            const std::string name = lower(t[static_cast<size_t>(ty)].text);
            return name == "varchar" || name == "nvarchar" || name == "char" || name == "nchar" || name == "text" ||
                   name == "ntext";
        }
    }
    return false;
}

// A '+' is treated as concatenation when the operand on its left is a string literal or the
// closing bracket of a text CAST. A column on the left does not count, but the after-check can
// still match: col + 'x' becomes ||, while col + col stays +.
bool isTextOperandBefore(const std::vector<Token>& t, long plus)
{
    const long p = prevSig(t, plus);
    if (p < 0)
        return false;
    if (t[static_cast<size_t>(p)].kind == Tok::String)
        return true;
    if (isPunct(t[static_cast<size_t>(p)], ")")) {
        const long open = matchingOpen(t, p);
        return open >= 0 && isTextCast(t, open, p);
    }
    return false;
}

bool isTextOperandAfter(const std::vector<Token>& t, long plus)
{
    const long q = nextSig(t, plus);
    if (q < 0)
        return false;
    if (t[static_cast<size_t>(q)].kind == Tok::String)
        return true;
    if (isWord(t[static_cast<size_t>(q)], "cast")) {
        const long open = nextSig(t, q);
        if (open < 0 || !isPunct(t[static_cast<size_t>(open)], "("))
            return false;
        const long close = matchingClose(t, open);
        return close >= 0 && isTextCast(t, open, close);
    }
    return false;
}

// Joins the half-open token range [from, to).
std::string join(const std::vector<Token>& t, size_t from, size_t to)
{
    std::string s;
    for (size_t k = from; k < to; ++k) {
        // Removed tokens and comments leave runs of blanks: keep one.
        if (t[k].kind == Tok::Space && !s.empty() && s.back() == ' ')
            continue;
        s += t[k].text;
    }
    // Trim the blanks the statement started or ended with.
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    // find_last_not_of cannot return npos here, because b already found a non-blank.
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Rewrites one statement's tokens in place.
std::vector<Token> rewrite(const std::vector<Token>& in)
{
    // Works in three passes over copies: it drops "dbo.", turns text '+' into '||', and moves top
    // counts to LIMITs.
    std::vector<Token> t;
    t.reserve(in.size());
    // dbo.Name -> Name
    for (size_t k = 0; k < in.size(); ++k) {
        // Only drops dbo when the "." follows it directly; "dbo . x" with spaces stays as written.
        if (isWord(in[k], "dbo") && k + 1 < in.size() && isPunct(in[k + 1], ".")) {
            ++k;
            continue;
        }
        t.push_back(in[k]);
    }
    for (long k = 0; k < static_cast<long>(t.size()); ++k) {
        // This pass changes only the text of the token, so the new "||" is still a Punct token and
        // the indices used by the helpers stay valid.
        if (isPunct(t[static_cast<size_t>(k)], "+") && (isTextOperandBefore(t, k) || isTextOperandAfter(t, k)))
            t[static_cast<size_t>(k)].text = "||";
    }

    // top(n) / top n: remembered per bracket depth and placed where that select ends.
    std::vector<Token> out;
    // Slot d holds the row count of a select at bracket depth d that still waits for its closing
    // bracket.
    std::vector<std::string> pending; // index = bracket depth, empty = none
    pending.resize(1);
    int depth = 0;
    for (long k = 0; k < static_cast<long>(t.size()); ++k) {
        const Token& tok = t[static_cast<size_t>(k)];
        // top counts only directly after select or distinct, so a column named top elsewhere is
        // left alone.
        if (isWord(tok, "top")) {
            const long p = prevSig(t, k);
            const bool afterSelect = p >= 0 && (isWord(t[static_cast<size_t>(p)], "select") ||
                                                isWord(t[static_cast<size_t>(p)], "distinct"));
            if (afterSelect) {
                long a = nextSig(t, k);
                std::string count;
                long last = -1;
                if (a >= 0 && isPunct(t[static_cast<size_t>(a)], "(")) {
                    const long close = matchingClose(t, a);
                    if (close < 0)
                        throw DialectError("unbalanced brackets after top");
                    const long inner = nextSig(t, a);
                    // top(5) and top(:n) need no brackets; an expression keeps them.
                    if (inner >= 0 && nextSig(t, inner) == close &&
                        (t[static_cast<size_t>(inner)].kind == Tok::Number || t[static_cast<size_t>(inner)].kind == Tok::Param))
                        count = t[static_cast<size_t>(inner)].text;
                    else
                        count = join(t, static_cast<size_t>(a), static_cast<size_t>(close) + 1);
                    last = close;
                } else if (a >= 0 && (t[static_cast<size_t>(a)].kind == Tok::Number ||
                                      t[static_cast<size_t>(a)].kind == Tok::Param)) {
                    count = t[static_cast<size_t>(a)].text;
                    last = a;
                }
                if (last < 0)
                    throw DialectError("top without a row count");
                // Setting k to last skips top and its count tokens, so they never reach out; the
                // loop's ++k then moves past them.
                pending[static_cast<size_t>(depth)] = count;
                k = last;
                continue;
            }
        }
        if (isPunct(tok, "(")) {
            ++depth;
            if (pending.size() <= static_cast<size_t>(depth))
                pending.resize(static_cast<size_t>(depth) + 1);
            // Each bracket level starts with no pending count of its own.
            pending[static_cast<size_t>(depth)].clear();
        } else if (isPunct(tok, ")")) {
            if (depth == 0)
                throw DialectError("unbalanced brackets");
            // The LIMIT goes in before the ")" is pushed: "(select top 1 x from t)" becomes
            // "(select x from t LIMIT 1)". It is one Word token whose text contains a blank.
            if (!pending[static_cast<size_t>(depth)].empty()) {
                out.push_back({Tok::Space, " "});
                out.push_back({Tok::Word, "LIMIT " + pending[static_cast<size_t>(depth)]});
                pending[static_cast<size_t>(depth)].clear();
            }
            --depth;
        }
        out.push_back(tok);
    }
    if (depth != 0)
        throw DialectError("unbalanced brackets");
    // The outermost select gets its LIMIT at the very end: "select top 10 * from t order by a"
    // becomes "select * from t order by a LIMIT 10". The extra blanks left behind are collapsed by
    // join.
    if (!pending[0].empty()) {
        out.push_back({Tok::Space, " "});
        out.push_back({Tok::Word, "LIMIT " + pending[0]});
    }
    return out;
}

// Splits a batch at top-level ";" and at a SELECT that follows the VALUES list of an INSERT.
std::vector<std::vector<Token>> splitBatch(const std::vector<Token>& t)
{
    // There is always a current part; a ";" at depth 0 opens the next part and is not kept.
    std::vector<std::vector<Token>> parts(1);
    int depth = 0;
    bool insert = false;
    bool valuesClosed = false;
    bool sawValues = false;
    for (size_t k = 0; k < t.size(); ++k) {
        const Token& tok = t[k];
        if (depth == 0 && isPunct(tok, ";")) {
            parts.emplace_back();
            insert = valuesClosed = sawValues = false;
            continue;
        }
        // "insert into t values (1) select scope_identity()" splits into two statements. An INSERT
        // ... SELECT without VALUES stays whole, because sawValues remains false.
        if (depth == 0 && isWord(tok, "select") && insert && valuesClosed) {
            parts.emplace_back();
            insert = valuesClosed = sawValues = false;
        }
        if (isPunct(tok, "("))
            ++depth;
        else if (isPunct(tok, ")")) {
            --depth;
            // valuesClosed is set by any ")" that returns to depth 0 after VALUES, so a SELECT is
            // only cut off once a whole value list has ended.
            if (depth == 0 && sawValues)
                valuesClosed = true;
        } else if (depth == 0 && tok.kind == Tok::Word) {
            // INSERT counts only when it opens the statement, with nothing but white space before
            // it.
            if (isWord(tok, "insert") && parts.back().empty())
                insert = true;
            else if (isWord(tok, "insert")) {
                bool onlySpace = std::all_of(parts.back().begin(), parts.back().end(),
                                             [](const Token& x) { return x.kind == Tok::Space; });
                insert = onlySpace;
            } else if (isWord(tok, "values"))
                sawValues = true;
        }
        parts.back().push_back(tok);
    }
    // Parts made only of white space are dropped, such as those left by a trailing ";" or by ";;".
    std::vector<std::vector<Token>> kept;
    for (auto& p : parts) {
        if (std::any_of(p.begin(), p.end(), [](const Token& x) { return x.kind != Tok::Space; }))
            kept.push_back(std::move(p));
    }
    return kept;
}

}

namespace SqlDialect {

// Each statement is rewritten on its own, so bracket balance and top counts are checked per
// statement. Input that is empty or holds only comments throws "empty statement".
std::vector<std::string> translate(const std::string& sql)
{
    std::vector<std::string> out;
    for (const auto& part : splitBatch(tokenize(sql))) {
        const std::vector<Token> t = rewrite(part);
        out.push_back(join(t, 0, t.size()));
    }
    if (out.empty())
        throw DialectError("empty statement");
    return out;
}

}

std::string SqlDialect::lower(std::string s)
{
    // Each byte is passed to std::tolower as an unsigned char, because passing a negative char
    // value is undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
