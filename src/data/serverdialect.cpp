/*
 * Rewrites a statement from SQLite's SQL into PostgreSQL's and splits scripts into statements.
 * There is no syntax tree: the text is cut into tokens, the passes of Translation change what
 * single tokens write out, and run() joins them again, so whatever no pass touches comes out as it
 * was written. The passes recognise words by each token's original text, which stays unchanged, so
 * an earlier rewrite does not hide a word from a later pass. What the caller must know besides the
 * SQL gathers in the one ServerStatement they share.
 */
#include "data/serverdialect.h"

#include <QHash>
#include <QVector>

namespace {

// original is what the passes read and text is what they write. A dropped token may get a new text
// afterwards (a column's type, for one); the flag then keeps expressions() from rewriting it
// again.
struct Token {
    enum Type { Space, Comment, Word, Name, Text, Blob, Number, Param, Punct, Dollar };
    Type type;
    QString original;
    QString text;   // what is written out; empty for a token taken away
    QString value;  // a Name unquoted, a Blob's hex digits
    int number = 0; // a Param's own number (?NNN, $NNN); 0 for the next one
    bool dropped = false;
    QString before, after; // written around text
};

// Every character above 127 counts, so Chinese names are words without quotes.
bool identStart(QChar c)
{
    return c.isLetter() || c == u'_' || c.unicode() > 127;
}

bool identChar(QChar c)
{
    return identStart(c) || c.isDigit() || c == u'$';
}

// The index just past a quoted part starting at i, a doubled quote standing for itself.
int pastQuote(const QString& s, int i, QChar close)
{
    // In 'it''s' the quote at 3 is followed by another, so both are skipped and the one at 6 ends
    // the part: the result is 7. A "]" cannot be doubled.
    for (int j = i + 1; j < s.size(); ++j) {
        if (s[j] != close)
            continue;
        if (close != u']' && j + 1 < s.size() && s[j + 1] == close) {
            ++j;
            continue;
        }
        return j + 1;
    }
    // A quote that is never closed runs to the end of the text.
    return int(s.size());
}

// Each round takes at least one character and keeps it in original, so the originals joined give s
// again; splitStatements() relies on that. The order of the branches matters: x'..' must be tried
// before words, and "$1" before a dollar-quoted body.
QVector<Token> tokenize(const QString& s)
{
    QVector<Token> tokens;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const int start = i;
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        Token t{Token::Punct, {}, {}, {}, 0, false, {}, {}};
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            t.type = Token::Space;
        } else if (c == u'-' && next == u'-') {
            // The line break stays outside the comment and becomes a Space token, so it still ends
            // the comment when the text is joined again.
            while (i < n && s[i] != u'\n')
                ++i;
            t.type = Token::Comment;
        } else if (c == u'/' && next == u'*') {
            const int end = int(s.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 2;
            t.type = Token::Comment;
        } else if (c == u'\'') {
            i = pastQuote(s, i, u'\'');
            t.type = Token::Text;
        } else if ((c == u'x' || c == u'X') && next == u'\'') {
            i = pastQuote(s, i + 1, u'\'');
            t.type = Token::Blob;
            // For x'0AFF' the part ends at 7, and 7 - 3 = 4 characters from index 2 give the
            // digits alone.
            t.value = s.mid(start + 2, i - start - 3);
        } else if (c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            i = pastQuote(s, i, close);
            t.type = Token::Name;
            t.value = s.mid(start + 1, i - start - 2);
            if (close != u']')
                t.value.replace(QString(2, close), QString(close));
        } else if (c == u'?' || (c == u'$' && next.isDigit())) {
            ++i;
            while (i < n && s[i].isDigit())
                ++i;
            t.type = Token::Param;
            // A bare "?" yields 0 here and gets its number in expressions().
            t.number = s.mid(start + 1, i - start - 1).toInt();
        } else if (c == u'$' && (next == u'$' || identStart(next))) {
            // A dollar-quoted body of the server's own SQL: $tag$ ... $tag$.
            int j = i + 1;
            while (j < n && identChar(s[j]) && s[j] != u'$')
                ++j;
            if (j < n && s[j] == u'$') {
                // The tag includes both dollar signs, "$$" or "$fn$". The whole body becomes one
                // token: nothing in it is translated, and a semicolon in it does not end a
                // statement.
                const QString tag = s.mid(i, j - i + 1);
                const int end = int(s.indexOf(tag, j + 1));
                i = end < 0 ? n : end + int(tag.size());
                t.type = Token::Dollar;
            } else {
                i = j;
                t.type = Token::Word;
            }
        } else if (c.isDigit() || (c == u'.' && next.isDigit())) {
            // A sign belongs to the number only right after an "e", as in 1e-5; in 1-5 it is an
            // operator. The first character is a digit or a dot, so s[i - 1] exists when a sign is
            // met.
            while (i < n && (s[i].isLetterOrNumber() || s[i] == u'.' ||
                             ((s[i] == u'+' || s[i] == u'-') && (s[i - 1] == u'e' || s[i - 1] == u'E'))))
                ++i;
            t.type = Token::Number;
        } else if (identStart(c)) {
            while (i < n && identChar(s[i]))
                ++i;
            t.type = Token::Word;
        } else {
            // Operators that are not listed come out as single characters next to each other,
            // which joins to the same text. "==" has to be whole for expressions() to replace it.
            static const QStringList pairs{QStringLiteral("||"), QStringLiteral("<="), QStringLiteral(">="),
                                           QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("=="),
                                           QStringLiteral("::"), QStringLiteral("<<"), QStringLiteral(">>")};
            i += pairs.contains(s.mid(i, 2)) ? 2 : 1;
        }
        t.original = s.mid(start, i - start);
        t.text = t.original;
        tokens.append(t);
    }
    return tokens;
}

// PostgreSQL folds unquoted names to lower case but takes quoted ones literally. With the quoted
// ones lowered here, "Name" in quotes and Name without them mean the same column.
QString quotedLower(const QString& name)
{
    return u'"' + name.toLower().replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The words that may follow a subquery in FROM where an alias would stand.
bool endsFromItem(const QString& word)
{
    static const QSet<QString> words{
        QStringLiteral("where"),     QStringLiteral("group"),    QStringLiteral("order"),
        QStringLiteral("limit"),     QStringLiteral("union"),    QStringLiteral("except"),
        QStringLiteral("intersect"), QStringLiteral("join"),     QStringLiteral("left"),
        QStringLiteral("right"),     QStringLiteral("inner"),    QStringLiteral("cross"),
        QStringLiteral("full"),      QStringLiteral("natural"),  QStringLiteral("on"),
        QStringLiteral("using"),     QStringLiteral("having"),   QStringLiteral("window"),
        QStringLiteral("offset"),    QStringLiteral("returning")};
    return words.contains(word);
}

// Words that end a column's type in a column definition.
bool constraintWord(const QString& word)
{
    static const QSet<QString> words{
        QStringLiteral("primary"),   QStringLiteral("not"),        QStringLiteral("null"),
        QStringLiteral("unique"),    QStringLiteral("check"),      QStringLiteral("default"),
        QStringLiteral("collate"),   QStringLiteral("references"), QStringLiteral("constraint"),
        QStringLiteral("generated"), QStringLiteral("as")};
    return words.contains(word);
}

// A declared type of the file in the server's terms, by the file engine's own rules for a type's affinity.
QString serverType(const QString& declared, bool nocase)
{
    // The order of the tests decides: a type containing INT is an integer whatever else it
    // contains. DATE is tested by containment too, so DATETIME becomes isodate. The types
    // currency, isodate and blob are not PostgreSQL's own and must exist in the database, as must
    // citext from its extension. The collation "C" compares text by its bytes and not by a
    // language's rules.
    const QString t = declared.toUpper();
    const QString text =
        nocase ? QStringLiteral("citext COLLATE \"C\"") : QStringLiteral("text COLLATE \"C\"");
    if (t.contains(QLatin1String("INT")))
        return QStringLiteral("bigint");
    if (t.contains(QLatin1String("CURRENCY")))
        return QStringLiteral("currency");
    if (t.contains(QLatin1String("DATE")))
        return QStringLiteral("isodate");
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
        t.contains(QLatin1String("TEXT")))
        return text;
    if (t.contains(QLatin1String("BLOB")))
        return QStringLiteral("blob");
    if (t.isEmpty())
        return nocase ? text : QStringLiteral("text COLLATE \"C\"");
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")))
        return QStringLiteral("double precision");
    // What is left, such as DECIMAL or BOOLEAN, is numeric, the affinity SQLite falls back to.
    return QStringLiteral("numeric");
}

// Serves one statement: run() changes the tokens in place and is meant to be called once. The
// methods count in k, an index into m_sig, which passes over spaces and comments;
// m_tokens[m_sig[k]] is the token itself. The lookup is held by reference and must outlive the
// object.
class Translation {
public:
    Translation(const QString& sql, const ServerTableLookup& lookup, bool textCoalesce)
        : m_tokens(tokenize(sql)), m_lookup(lookup), m_textCoalesce(textCoalesce)
    {
        for (int i = 0; i < m_tokens.size(); ++i)
            if (m_tokens[i].type != Token::Space && m_tokens[i].type != Token::Comment)
                m_sig.append(i);
        // Pairs the parentheses in both directions: an opening one has its partner's larger index,
        // a closing one the smaller, and everything else, unpaired ones included, has -1. Hence
        // the test m_match[k] > k for "opens and is closed".
        QVector<int> open;
        m_match.fill(-1, m_sig.size());
        for (int k = 0; k < m_sig.size(); ++k) {
            if (punct(k) == u"(") {
                open.append(k);
            } else if (punct(k) == u")" && !open.isEmpty()) {
                m_match[k] = open.last();
                m_match[open.takeLast()] = k;
            }
        }
        // Trailing semicolons are the statement's end, not part of it.
        while (!m_sig.isEmpty() && punct(int(m_sig.size()) - 1) == u";") {
            // m_sig and m_match shrink together, as both are indexed by k.
            m_tokens[m_sig.last()].text.clear();
            m_sig.removeLast();
            m_match.removeLast();
        }
    }

    ServerStatement run();

private:
    // Unchecked, like nameAt(): k must be in range. word(), punct() and isName() answer empty or
    // false outside it, so callers may look before the first token and past the last.
    Token& tok(int k) { return m_tokens[m_sig[k]]; }
    int count() const { return int(m_sig.size()); }
    // Empty for a quoted name, so a column written "order" is never taken for the keyword.
    QString word(int k) const
    {
        if (k < 0 || k >= m_sig.size() || m_tokens[m_sig[k]].type != Token::Word)
            return QString();
        return m_tokens[m_sig[k]].original.toLower();
    }
    QString punct(int k) const
    {
        if (k < 0 || k >= m_sig.size() || m_tokens[m_sig[k]].type != Token::Punct)
            return QString();
        return m_tokens[m_sig[k]].original;
    }
    bool isName(int k) const
    {
        return k >= 0 && k < m_sig.size() &&
               (m_tokens[m_sig[k]].type == Token::Word || m_tokens[m_sig[k]].type == Token::Name);
    }
    QString nameAt(int k) const
    {
        const Token& t = m_tokens[m_sig[k]];
        return (t.type == Token::Name ? t.value : t.original).toLower();
    }
    // The depth-0 index of a word, from start on; -1 when there is none.
    int topLevel(const QString& w, int start = 0) const
    {
        // Jumps from an opening parenthesis to its partner, so the words of subqueries and
        // arguments are not found.
        for (int k = start; k < count(); ++k) {
            if (punct(k) == u"(" && m_match[k] > k)
                k = m_match[k];
            else if (word(k) == w)
                return k;
        }
        return -1;
    }
    // The tokens stay in m_sig, so indexes and parenthesis pairs remain valid while something is
    // removed. It also means that word() still finds a dropped word.
    void drop(int from, int to) // sig indexes from..to, inclusive, with the space between them
    {
        for (int i = m_sig[from]; i <= m_sig[to]; ++i) {
            m_tokens[i].text.clear();
            m_tokens[i].dropped = true;
        }
    }
    QString originalText(int from, int to) const
    {
        QString s;
        for (int i = m_sig[from]; i <= m_sig[to]; ++i)
            s += m_tokens[i].original;
        return s;
    }

    // Together with conditionAfter() this tells a number that is a whole condition from an
    // operand: in "WHERE 1 AND a" the 1 becomes TRUE, in "WHERE 1 = a" the "=" after it keeps it a
    // number.
    bool conditionBefore(int k) const
    {
        static const QSet<QString> words{QStringLiteral("where"), QStringLiteral("and"),
                                         QStringLiteral("or"),    QStringLiteral("not"),
                                         QStringLiteral("on"),    QStringLiteral("having")};
        return words.contains(word(k));
    }
    bool conditionAfter(int k) const
    {
        static const QSet<QString> words{QStringLiteral("and"),   QStringLiteral("or"),
                                         QStringLiteral("order"), QStringLiteral("group"),
                                         QStringLiteral("limit"), QStringLiteral("then"),
                                         QStringLiteral("union"), QStringLiteral("having")};
        return k >= count() || punct(k) == u")" || words.contains(word(k));
    }
    void classify();
    void columnDefinitions(int open, int close);
    void columnDefinition(int from, int to);
    void expressions();
    void function(int k);
    void insert(int at);
    void nullOrdering();
    void selectList();
    // A table named at k (name, or schema.name): the server's name and the index past it.
    QString tableAt(int k, int* past) const;

    QVector<Token> m_tokens;
    const ServerTableLookup& m_lookup;
    bool m_textCoalesce;
    QVector<int> m_sig;
    QVector<int> m_match;
    ServerStatement m_out;
    // Clauses that insert() adds; run() appends them last, since they belong behind the whole
    // statement.
    QString m_suffix;
    int m_subqueries = 0;
};

// "main.T" gives "t", "temp.T" gives "pg_temp.t", and another schema stays in front of the name.
// Without a name at k the result is empty and past stays at k.
QString Translation::tableAt(int k, int* past) const
{
    if (!isName(k)) {
        *past = k;
        return QString();
    }
    QString name = nameAt(k);
    *past = k + 1;
    if (punct(k + 1) == u"." && isName(k + 2)) {
        const QString schema = name;
        name = nameAt(k + 2);
        *past = k + 3;
        if (schema == u"temp")
            return QStringLiteral("pg_temp.") + name;
        if (schema != u"main")
            return schema + u'.' + name;
    }
    return name;
}

// The first word decides; a statement that matches nothing here, such as a SELECT, keeps the kind
// m_out starts with. Transaction commands get their complete text here, because run() returns
// right after them.
void Translation::classify()
{
    const QString first = word(0);
    auto nameAfter = [&](int k) { return isName(k) ? nameAt(k) : QString(); };
    if (first == u"begin") {
        m_out.kind = ServerStatement::Begin;
    } else if (first == u"commit" || first == u"end") {
        m_out.kind = ServerStatement::Commit;
    } else if (first == u"rollback") {
        // In "ROLLBACK TRANSACTION TO SAVEPOINT a" the "to" is at 2, "savepoint" at 3 and the name
        // at 4; SAVEPOINT may be left out.
        const int to = topLevel(QStringLiteral("to"));
        m_out.kind = to < 0 ? ServerStatement::Rollback : ServerStatement::RollbackTo;
        if (to >= 0)
            m_out.savepoint = nameAfter(word(to + 1) == u"savepoint" ? to + 2 : to + 1);
    } else if (first == u"savepoint") {
        m_out.kind = ServerStatement::Savepoint;
        m_out.savepoint = nameAfter(1);
    } else if (first == u"release") {
        m_out.kind = ServerStatement::Release;
        m_out.savepoint = nameAfter(word(1) == u"savepoint" ? 2 : 1);
    } else if (first == u"create" || first == u"alter" || first == u"drop" || first == u"reindex" ||
               first == u"analyze" || first == u"vacuum") {
        m_out.kind = ServerStatement::Schema;
    } else if (first == u"insert" || first == u"replace" || first == u"update" || first == u"delete") {
        m_out.kind = ServerStatement::Write;
    } else if (first == u"with") {
        // The verb comes after the common table expressions, whose bodies stand in parentheses and
        // are skipped by topLevel().
        for (const QString& w : {QStringLiteral("insert"), QStringLiteral("replace"),
                                 QStringLiteral("update"), QStringLiteral("delete")})
            if (topLevel(w) >= 0)
                m_out.kind = ServerStatement::Write;
    }
    switch (m_out.kind) {
    // Written anew and not copied: BEGIN IMMEDIATE, for example, has a word that PostgreSQL does
    // not know.
    case ServerStatement::Begin:
        m_out.sql = QStringLiteral("BEGIN");
        break;
    case ServerStatement::Commit:
        m_out.sql = QStringLiteral("COMMIT");
        break;
    case ServerStatement::Rollback:
        m_out.sql = QStringLiteral("ROLLBACK");
        break;
    case ServerStatement::Savepoint:
        // Quoted in lower case here and in the two cases below, so "SAVEPOINT Sp" and "RELEASE sp"
        // meet.
        m_out.sql = QStringLiteral("SAVEPOINT ") + quotedLower(m_out.savepoint);
        break;
    case ServerStatement::Release:
        m_out.sql = QStringLiteral("RELEASE SAVEPOINT ") + quotedLower(m_out.savepoint);
        break;
    case ServerStatement::RollbackTo:
        m_out.sql = QStringLiteral("ROLLBACK TO SAVEPOINT ") + quotedLower(m_out.savepoint);
        break;
    default:
        break;
    }
}

// CREATE TABLE's definitions between open and close.
void Translation::columnDefinitions(int open, int close)
{
    int from = open + 1;
    // Runs up to and including close, because the last definition ends at the parenthesis and not
    // at a comma. Nested parentheses are jumped over, so the comma in DECIMAL(10,2) does not split
    // a column.
    for (int k = open + 1; k <= close; ++k) {
        if (punct(k) == u"(" && m_match[k] > k) {
            k = m_match[k];
            continue;
        }
        if (k == close || punct(k) == u",") {
            // topLevel() searches to the end of the statement, hence the test that "foreign" lies
            // before k, within this definition. A dropped key takes one comma with it, the one
            // before it or, for the first definition, the one after: "(a INTEGER, FOREIGN KEY (a)
            // REFERENCES t(id))" keeps only the column.
            if (word(from) == u"foreign" ||
                (word(from) == u"constraint" && topLevel(QStringLiteral("foreign"), from) >= 0 &&
                 topLevel(QStringLiteral("foreign"), from) < k)) {
                // The file does not enforce its foreign keys: neither does the server.
                drop(from == open + 1 ? from : from - 1, from == open + 1 && k < close ? k : k - 1);
            } else if (from < k && !QStringList{QStringLiteral("primary"), QStringLiteral("unique"),
                                                QStringLiteral("check"), QStringLiteral("constraint")}
                                        .contains(word(from))) {
                columnDefinition(from, k - 1);
            }
            from = k + 1;
        }
    }
}

// One column: its type in the server's terms, NOCASE as citext, no AUTOINCREMENT and no foreign key.
void Translation::columnDefinition(int from, int to)
{
    // The clauses are read before the type, since COLLATE NOCASE decides which type is written.
    // Apart from spacing, "Name VARCHAR(20) COLLATE NOCASE NOT NULL" becomes "Name citext COLLATE
    // "C" NOT NULL".
    bool nocase = false;
    for (int k = from + 1; k <= to; ++k) {
        if (word(k) == u"collate" && k + 1 <= to && nameAt(k + 1) == u"nocase") {
            nocase = true;
            drop(k, k + 1);
        } else if (word(k) == u"autoincrement") {
            drop(k, k);
            // The keyword goes, but the caller learns through counted that it was there.
            m_out.counted = true;
        } else if (word(k) == u"references") {
            // Finds the clause's last token. In "REFERENCES t(id) ON DELETE SET NULL" end moves
            // from t to the closing parenthesis, three further to SET and one more to NULL;
            // CASCADE is a single word and needs no extra step.
            int end = k + 1;
            if (punct(end + 1) == u"(" && m_match[end + 1] > end)
                end = m_match[end + 1];
            while (end + 2 <= to && word(end + 1) == u"on") {
                end += 3;
                if (word(end) == u"set" || word(end) == u"no")
                    ++end;
            }
            drop(k, qMin(end, to));
            k = end;
        }
    }
    int typeEnd = from;
    QString declared;
    // A type may have several words, as DOUBLE PRECISION has. It ends at the first constraint word
    // or at anything that is not a plain word; a length in parentheses is added to the range below
    // but plays no part in choosing the type.
    for (int k = from + 1; k <= to && tok(k).type == Token::Word && !constraintWord(word(k)); ++k) {
        declared += (declared.isEmpty() ? QString() : QStringLiteral(" ")) + tok(k).original;
        typeEnd = k;
    }
    if (typeEnd > from && punct(typeEnd + 1) == u"(" && m_match[typeEnd + 1] > typeEnd)
        typeEnd = m_match[typeEnd + 1];
    const QString type = serverType(declared, nocase);
    if (typeEnd == from) {
        tok(from).text += u' ' + type;
    } else {
        // First drop, then write: drop() clears the text of the whole range, and the new type
        // takes the place of its first token.
        drop(from + 1, typeEnd);
        tok(from + 1).text = type;
    }
}

// Expects a word at k and "(" at k + 1, and leaves a call that is never closed as it is. Only the
// commas and the AS of this call itself are collected; nested calls get their own turn when
// expressions() reaches them.
void Translation::function(int k)
{
    const int open = k + 1;
    const int close = m_match[open];
    if (close < open)
        return;
    QVector<int> commas;
    int as = -1;
    for (int j = open + 1; j < close; ++j) {
        if (punct(j) == u"(" && m_match[j] > j)
            j = m_match[j];
        else if (punct(j) == u",")
            commas << j;
        else if (word(j) == u"as" && as < 0)
            as = j;
    }
    // The sqlite_ functions must exist on the server. Its own differ: a negative start in substr,
    // for one, counts from the end only in SQLite.
    static const QHash<QString, QString> renamed{
        {QStringLiteral("date"), QStringLiteral("sqlite_date")},
        {QStringLiteral("substr"), QStringLiteral("sqlite_substr")},
        {QStringLiteral("substring"), QStringLiteral("sqlite_substr")},
        {QStringLiteral("ifnull"), QStringLiteral("coalesce")},
        {QStringLiteral("char"), QStringLiteral("sqlite_char")}};
    const QString name = word(k);
    // PostgreSQL wants arguments of one common type, so on request each is cast to text:
    // "coalesce(a, 0)" becomes "coalesce((a)::text, (0)::text)". The additions go into before and
    // after, where a later change of the token's text does not overwrite them.
    if ((name == u"coalesce" || name == u"ifnull") && m_textCoalesce && close > open + 1) {
        int start = open + 1;
        for (const int end : commas + QVector<int>{close}) {
            tok(start).before += u'(';
            tok(end - 1).after += QStringLiteral(")::text");
            start = end + 1;
        }
    }
    if (renamed.contains(name)) {
        tok(k).text = renamed.value(name);
    } else if ((name == u"max" || name == u"min") && !commas.isEmpty()) {
        // With several arguments these are plain functions in SQLite, while PostgreSQL's max and
        // min are aggregates only. With one argument they are aggregates in both and stay.
        tok(k).text = QStringLiteral("sqlite_") + name;
    } else if (name == u"cast" && as > 0) {
        QString type;
        for (int j = as + 1; j < close; ++j)
            type += tok(j).original.toUpper();
        // A function takes the cast's place, "CAST(a AS INTEGER)" becoming sqlite_integer(a):
        // PostgreSQL's own cast refuses a text like '12ab', of which SQLite takes the 12. Type
        // names that match none of these tests stay as written.
        if (type.contains(QLatin1String("INT"))) {
            tok(k).text = QStringLiteral("sqlite_integer");
            drop(as, close - 1);
        } else if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
                   type.contains(QLatin1String("DOUB"))) {
            drop(as + 1, close - 1);
            tok(as + 1).text = QStringLiteral("double precision");
        } else if (type.contains(QLatin1String("BLOB"))) {
            drop(as + 1, close - 1);
            tok(as + 1).text = QStringLiteral("bytea");
        } else if (type.contains(QLatin1String("TEXT")) || type.contains(QLatin1String("CHAR"))) {
            drop(as + 1, close - 1);
            tok(as + 1).text = QStringLiteral("text");
        }
    }
}

void Translation::expressions()
{
    // All parameters are numbered before anything else, because the LIKE branch below reads the
    // number of a parameter still ahead of it. "?, ?5, ?" becomes $1, $5, $6, and a number used
    // twice stays one parameter.
    int next = 0; // the number the next "?" takes: one past the highest so far
    for (int k = 0; k < count(); ++k) {
        Token& t = tok(k);
        if (t.type == Token::Param) {
            t.number = t.number > 0 ? t.number : next + 1;
            next = qMax(next, t.number);
            t.text = QStringLiteral("$%1").arg(t.number);
        }
    }
    for (int k = 0; k < count(); ++k) {
        Token& t = tok(k);
        const QString w = word(k);
        if (t.dropped)
            continue;
        switch (t.type) {
        case Token::Name:
            // Remembers how a name was written, under its lower-case form. A quoted spelling
            // replaces an earlier one, while a plain word is entered only when there is none yet.
            m_out.spellings.insert(t.value.toLower(), t.value);
            // After COLLATE the name's text was already set one step earlier, by the collate
            // branch.
            if (word(k - 1) != u"collate")
                t.text = quotedLower(t.value);
            break;
        case Token::Blob:
            // x'0AFF' becomes '\x0AFF'::bytea.
            t.text = QStringLiteral("'\\x%1'::bytea").arg(t.value);
            break;
        case Token::Punct:
            if (t.original == u"==")
                t.text = QStringLiteral("=");
            break;
        case Token::Number:
            // A condition that is a number ("WHERE 1 AND ..."): the server wants a truth value.
            if ((t.original == u"1" || t.original == u"0") && conditionBefore(k - 1) && conditionAfter(k + 1))
                t.text = t.original == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            break;
        case Token::Word:
            if (!m_out.spellings.contains(w))
                m_out.spellings.insert(w, t.original);
            if (w == u"_rowid_" || w == u"rowid") {
                t.text = QStringLiteral("rowid");
            } else if (w == u"user") {
                // A reserved word of the server (the session's user), a column of ours.
                t.text = QStringLiteral("\"user\"");
            } else if (w == u"like") {
                // SQLite's LIKE ignores the case of ASCII letters; PostgreSQL's does not, but
                // ILIKE does.
                t.text = QStringLiteral("ILIKE");
                // The file's LIKE has no escape character; the server's is the backslash.
                if (word(k + 2) != u"escape") {
                    // A literal pattern gets its backslashes doubled at once. The text of a
                    // parameter is not known yet, so its index, counted from 0, goes into
                    // likePatterns for the caller. qMin keeps the index valid when LIKE is the
                    // last word.
                    Token& pattern = tok(qMin(k + 1, count() - 1));
                    if (pattern.type == Token::Param)
                        m_out.likePatterns.insert(pattern.number - 1);
                    else if (pattern.type == Token::Text && k + 1 < count())
                        pattern.text.replace(u'\\', QStringLiteral("\\\\"));
                }
            } else if ((w == u"temp" || w == u"main") && punct(k + 1) == u"." && word(k - 1) != u"create") {
                t.text = w == u"temp" ? QStringLiteral("pg_temp") : QString();
                if (w == u"main")
                    tok(k + 1).text.clear();
            } else if (w == u"collate" && k + 1 < count()) {
                // "a COLLATE NOCASE" becomes "a ::citext COLLATE "C"": the cast makes the
                // comparison ignore case. RTRIM has no counterpart and is taken out. In column
                // definitions NOCASE was already dropped and does not get here.
                const QString collation = nameAt(k + 1);
                if (collation == u"nocase") {
                    t.text = QStringLiteral("::citext COLLATE");
                    tok(k + 1).text = QStringLiteral("\"C\"");
                } else if (collation == u"binary") {
                    tok(k + 1).text = QStringLiteral("\"C\"");
                } else if (collation == u"rtrim") {
                    drop(k, k + 1);
                }
            } else if (w == u"is") {
                // The file's IS compares any two values, NULL equal to NULL.
                const bool negated = word(k + 1) == u"not";
                // "a IS b" becomes "a IS NOT DISTINCT FROM b", and "a IS NOT b" becomes "a IS
                // DISTINCT FROM b", with NOT's token carrying the last two words. Tests for NULL,
                // TRUE and the like mean the same on the server and stay.
                const QString after = word(negated ? k + 2 : k + 1);
                if (after != u"null" && after != u"true" && after != u"false" && after != u"distinct" &&
                    after != u"unknown") {
                    if (negated) {
                        t.text = QStringLiteral("IS");
                        tok(k + 1).text = QStringLiteral("DISTINCT FROM");
                    } else {
                        t.text = QStringLiteral("IS NOT DISTINCT FROM");
                    }
                }
            } else if (punct(k + 1) == u"(") {
                function(k);
            }
            break;
        default:
            break;
        }
        // A subquery in FROM needs a name on the server.
        if (punct(k) == u"(" && (word(k - 1) == u"from" || word(k - 1) == u"join") &&
            (word(k + 1) == u"select" || word(k + 1) == u"with" || word(k + 1) == u"values") &&
            m_match[k] > k) {
            // The name is added only where the next token cannot be an alias: "FROM (SELECT 1)
            // WHERE" gets one, "FROM (SELECT 1) x" keeps its own. The counter makes each added
            // name different within the statement.
            const int close = m_match[k];
            const QString after = word(close + 1);
            if (close + 1 >= count() || punct(close + 1) == u")" || punct(close + 1) == u"," ||
                (!after.isEmpty() && endsFromItem(after)))
                tok(close).text = QStringLiteral(") AS sqlite_subquery_%1").arg(++m_subqueries);
        }
    }
    // The highest number used, not the count of markers: 6 for "?, ?5, ?".
    m_out.parameters = next;
}

// Turns the conflict rule of an INSERT into clauses of m_suffix; at is the index of INSERT or
// REPLACE. After "OR" the rule's word is dropped in any case, and only ignore and replace get
// something in its stead.
void Translation::insert(int at)
{
    int k = at + 1;
    QString action;
    if (word(at) == u"replace") {
        tok(at).text = QStringLiteral("INSERT");
        action = QStringLiteral("replace");
    } else if (word(k) == u"or") {
        action = word(k + 1);
        drop(k, k + 1);
        k += 2;
    }
    if (word(k) != u"into")
        return;
    int past = 0;
    const QString table = tableAt(k + 1, &past);
    if (table.isEmpty())
        return;
    QStringList columns;
    // A parenthesis after the table may also hold the query itself, which is no column list.
    // Without a list columns stays empty, which stands for all columns below.
    if (punct(past) == u"(" && m_match[past] > past && word(past + 1) != u"select" &&
        word(past + 1) != u"with" && word(past + 1) != u"values")
        for (int j = past + 1; j < m_match[past]; ++j)
            if (isName(j))
                columns << nameAt(j);
    const ServerTable info = m_lookup(table);
    if (action == u"ignore") {
        m_suffix += QStringLiteral(" ON CONFLICT DO NOTHING");
    } else if (action == u"replace" && !info.key.isEmpty()) {
        // With the key id and the columns id, name and note, "REPLACE INTO t(id, name)" sets id
        // and name from EXCLUDED and note to DEFAULT. The names in columns are lower case, so the
        // lookup must give its names in lower case too, or a listed column would be reset to its
        // default. Only a clash on the lookup's key becomes an update.
        QStringList key;
        QStringList set;
        for (const QString& c : info.key)
            key << quotedLower(c);
        // The file deletes the row in the way and adds the new one: every column as the new row has it.
        for (const QString& c : info.columns)
            set << (columns.isEmpty() || columns.contains(c) ? QStringLiteral("%1 = EXCLUDED.%1")
                                                             : QStringLiteral("%1 = DEFAULT"))
                       .arg(quotedLower(c));
        m_suffix += QStringLiteral(" ON CONFLICT (%1) ").arg(key.join(QStringLiteral(", "))) +
                    (set.isEmpty() ? QStringLiteral("DO NOTHING")
                                   : QStringLiteral("DO UPDATE SET ") + set.join(QStringLiteral(", ")));
    }
    // The new row's id comes back as a result row, and returnsRowids tells the caller so. A
    // statement with a RETURNING of its own is left alone. This must follow the conflict clause,
    // the order PostgreSQL's grammar asks for.
    if (info.rowid && topLevel(QStringLiteral("returning"), at) < 0) {
        m_suffix += QStringLiteral(" RETURNING rowid");
        m_out.returnsRowids = true;
    }
}

// Fills itemNames, one entry per item: the original text of an expression, since SQLite names such
// a column by its text, and an empty entry where a column or an alias gives the name. "SELECT
// count(*), a AS n, b" gives "count(*)", "", "".
void Translation::selectList()
{
    int k = topLevel(QStringLiteral("select"));
    if (k < 0)
        return;
    ++k;
    if (word(k) == u"distinct" || word(k) == u"all")
        ++k;
    const int from = topLevel(QStringLiteral("from"), k);
    const int end = from < 0 ? count() : from;
    QVector<QPair<int, int>> items;
    int start = k;
    for (int j = k; j <= end; ++j) {
        if (j < end && punct(j) == u"(" && m_match[j] > j) {
            j = m_match[j];
            continue;
        }
        if (j == end || punct(j) == u",") {
            if (start < j)
                items.append({start, j - 1});
            start = j + 1;
        }
    }
    for (const auto& [a, b] : items) {
        // Only an item that ends in the star itself counts, "*" or "t.*"; count(*) ends in a
        // parenthesis. With a star the number of result columns is unknown here, so no names are
        // listed.
        if (punct(b) == u"*")
            m_out.star = true;
    }
    if (m_out.star)
        return;
    static const QSet<QString> values{QStringLiteral("null"), QStringLiteral("true"),
                                      QStringLiteral("false")};
    for (const auto& [a, b] : items) {
        const bool column = (a == b && isName(a) && !values.contains(word(a))) ||
                            (b == a + 2 && isName(a) && punct(a + 1) == u"." && isName(b));
        // An alias may stand without AS, so a name right after an operand counts as one: "count(*)
        // n". In "a + b" an operator precedes the last name, so the item is an expression. END is
        // excluded because it closes a CASE.
        const Token::Type before = b > a ? tok(b - 1).type : Token::Space;
        const bool alias =
            b > a && isName(b) && word(b) != u"end" &&
            (word(b - 1) == u"as" || punct(b - 1) == u")" || before == Token::Word || before == Token::Name ||
             before == Token::Number || before == Token::Text || before == Token::Param);
        m_out.itemNames << (column || alias ? QString() : originalText(a, b).trimmed());
    }
}

// The file sorts NULL before every value, the server after: each ORDER BY term says where they go.
void Translation::nullOrdering()
{
    // Words that end the list, among them those that open a window's frame.
    static const QSet<QString> ends{QStringLiteral("limit"),     QStringLiteral("offset"),
                                    QStringLiteral("union"),     QStringLiteral("except"),
                                    QStringLiteral("intersect"), QStringLiteral("rows"),
                                    QStringLiteral("range"),     QStringLiteral("groups")};
    // "ORDER BY a DESC, b" becomes "a DESC NULLS LAST, b NULLS FIRST". The words go into after,
    // behind whatever text the last token has by now; a term that already says NULLS FIRST or LAST
    // is kept.
    const auto endTerm = [this](int last) {
        if ((word(last) == u"first" || word(last) == u"last") && word(last - 1) == u"nulls")
            return;
        m_tokens[m_sig[last]].after +=
            word(last) == u"desc" ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    };
    // Goes through every token without jumping over parentheses, so the ORDER BY of a subquery or
    // an OVER clause is found as well. The inner loop does jump, and stops at the parenthesis that
    // closes its own list.
    for (int k = 0; k + 1 < count(); ++k) {
        if (word(k) != u"order" || word(k + 1) != u"by")
            continue;
        int j = k + 2;
        const int first = j;
        for (; j < count(); ++j) {
            if (punct(j) == u"(" && m_match[j] > j) {
                j = m_match[j];
            } else if (punct(j) == u",") {
                if (j > first)
                    endTerm(j - 1);
            } else if (punct(j) == u")" || punct(j) == u";" || ends.contains(word(j))) {
                break;
            }
        }
        if (j > first && punct(j - 1) != u",")
            endTerm(j - 1);
    }
}

ServerStatement Translation::run()
{
    // Nothing but spaces, comments or semicolons: the result has no SQL.
    if (m_sig.isEmpty())
        return m_out;
    classify();
    // Relies on the order of the enum: the transaction kinds come from Begin on, and Query, Write
    // and Schema must stay before it, or they would return here untranslated.
    if (m_out.kind >= ServerStatement::Begin)
        return m_out;
    if (m_out.kind == ServerStatement::Schema) {
        int k = 1;
        const bool temporary = word(k) == u"temp" || word(k) == u"temporary";
        if (temporary)
            ++k;
        if (word(0) == u"create" && word(k) == u"table") {
            ++k;
            if (word(k) == u"if" && word(k + 1) == u"not" && word(k + 2) == u"exists")
                k += 3;
            int past = 0;
            m_out.createdTable = tableAt(k, &past);
            if (temporary)
                m_out.createdTable = QStringLiteral("pg_temp.") + m_out.createdTable;
            if (punct(past) == u"(" && m_match[past] > past) {
                columnDefinitions(past, m_match[past]);
                const int close = m_match[past];
                // PostgreSQL has no such clause. Clearing createdTable keeps a table without
                // rowids from being reported like one that has them.
                if (word(close + 1) == u"without" && word(close + 2) == u"rowid") {
                    drop(close + 1, close + 2);
                    m_out.createdTable.clear();
                } else if (word(close + 1) == u"strict")
                    drop(close + 1, close + 1);
            }
        } else if (word(0) == u"alter" && word(1) == u"table") {
            // What follows ADD, with or without COLUMN, is a single column definition up to the
            // end of the statement.
            const int add = topLevel(QStringLiteral("add"));
            if (add > 0) {
                const int def = word(add + 1) == u"column" ? add + 2 : add + 1;
                if (def < count())
                    columnDefinition(def, count() - 1);
            }
        }
    }
    if (m_out.kind == ServerStatement::Write) {
        for (int k = 0; k < count(); ++k) {
            if (punct(k) == u"(" && m_match[k] > k) {
                k = m_match[k];
            } else if (word(k) == u"insert" || word(k) == u"replace") {
                insert(k);
                break;
            } else if (word(k) == u"update" && word(k + 1) == u"or") {
                drop(k + 1, k + 2);
                break;
            }
        }
    }
    if (m_out.kind == ServerStatement::Query)
        selectList();
    // Comes after the passes that drop tokens, so that it leaves those alone, and before the sort
    // order, which it does not look at.
    expressions();
    nullOrdering();
    for (const Token& t : std::as_const(m_tokens))
        m_out.sql += t.before + t.text + t.after;
    // Trimmed first, so that what dropped semicolons left at the end does not stand before the
    // suffix.
    m_out.sql = m_out.sql.trimmed() + m_suffix;
    return m_out;
}

} // namespace

// A new Translation for each call, so nothing carries over between statements. The lookup is
// needed only until run() returns.
ServerStatement translateForServer(const QString& sql, const ServerTableLookup& lookup, bool textCoalesce)
{
    return Translation(sql, lookup, textCoalesce).run();
}

// Uses the same tokens as the translation, so a semicolon in a string, a comment or a
// dollar-quoted body does not split. The pieces keep their original text, comments included,
// without the closing semicolon.
QStringList splitStatements(const QString& script)
{
    const QVector<Token> tokens = tokenize(script);
    QStringList statements;
    QString current;
    QStringList words; // the statement's first words, lower case
    int depth = 0;     // BEGIN ... END of a trigger's body, with the CASE ... END inside it
    for (const Token& t : tokens) {
        if (t.type == Token::Word) {
            const QString w = t.original.toLower();
            // Three words are enough to recognise CREATE TRIGGER and CREATE TEMP TRIGGER.
            if (words.size() < 3)
                words << w;
            const bool trigger =
                words.value(0) == u"create" && (words.value(1) == u"trigger" || words.value(2) == u"trigger");
            // In "CREATE TRIGGER ... BEGIN UPDATE ...; END;" BEGIN raises depth to 1, so the inner
            // semicolon is kept; END brings it back to 0 and the last one splits. CASE is counted
            // because its END would otherwise close the body too early.
            if (trigger && (w == u"begin" || (depth > 0 && w == u"case")))
                ++depth;
            else if (trigger && w == u"end" && depth > 0)
                --depth;
        }
        if (t.type == Token::Punct && t.original == u";" && depth == 0) {
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
            words.clear();
            continue;
        }
        current += t.original;
    }
    // The last statement needs no semicolon. A comment left over at the end counts as one too, and
    // its translation is empty.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}
