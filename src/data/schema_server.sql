-- Brimvale database schema on a PostgreSQL server: the same layout as schema.sql, in the server's terms.
-- Names are written unquoted, so the server keeps them in lower case; the program's statements name them
-- in any case, as the file allows, and the driver gives result columns back in the spelling used here.
-- Money columns are currency (ten-thousandths in a bigint), dates isodate (ISO day text, '' for none, as the
-- file keeps them), pictures blob (bytea); the driver reads these domains back as the file's declared types.
-- Every text compares and sorts byte by byte (COLLATE "C"), as the file's do, whatever the database's own
-- locale; a COLLATE NOCASE text of the file is citext here, which under "C" folds ASCII letters only, as
-- NOCASE does.
-- Foreign keys of the file are not declared: the file does not enforce them (foreign_keys is off).

CREATE EXTENSION IF NOT EXISTS citext;

CREATE DOMAIN currency AS bigint;
CREATE DOMAIN isodate AS text COLLATE "C";
CREATE DOMAIN blob AS bytea;

-- The layout version of this database, the file's PRAGMA user_version.
CREATE TABLE brimvale_layout (
    version integer NOT NULL
);

CREATE TABLE dictionary (
    ID bigint PRIMARY KEY,
    PID bigint,
    caption text COLLATE "C",
    autoid citext COLLATE "C",
    lastid bigint,
    listid citext COLLATE "C",
    config text COLLATE "C",
    type bigint,
    purpose text COLLATE "C",
    buyman text COLLATE "C",
    room text COLLATE "C",
    unit text COLLATE "C",
    memo text COLLATE "C",
    sn text COLLATE "C",
    buydate isodate,
    buynumber bigint,
    buyprice currency,
    buymoney currency,
    borrow bigint,
    badnumber bigint,
    usebranch bigint,
    place text COLLATE "C",
    keeper text COLLATE "C",
    keeperid bigint,
    dmethod bigint DEFAULT 0,
    dlife bigint DEFAULT 60,
    drate bigint DEFAULT 500,
    dstart isodate,
    dopening currency,
    dworkload currency,
    dworkunit text COLLATE "C",
    warranty isodate,
    servicecycle bigint,
    lastservice isodate,
    minstock bigint
);
CREATE INDEX dictionary_autoid ON dictionary (autoid);
CREATE INDEX dictionary_listid ON dictionary (listid);
CREATE INDEX dictionary_warranty ON dictionary (warranty, listid, buynumber, badnumber) WHERE warranty > '';
CREATE INDEX dictionary_servicecycle ON dictionary (servicecycle, lastservice, buydate, listid, buynumber, badnumber)
    WHERE servicecycle > 0;
CREATE INDEX dictionary_minstock ON dictionary (minstock, type, listid, buynumber, badnumber, borrow)
    WHERE minstock > 0;

CREATE TABLE dictionary_pic (
    ID bigint PRIMARY KEY,
    pic blob
);
CREATE FUNCTION dictionary_pic_delete() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM dictionary_pic WHERE ID = OLD.ID;
    RETURN NULL;
END $$;
CREATE TRIGGER dictionary_pic_delete AFTER DELETE ON dictionary
    FOR EACH ROW EXECUTE FUNCTION dictionary_pic_delete();

CREATE TABLE isbuy (
    ID bigint PRIMARY KEY,
    DID citext COLLATE "C",
    name text COLLATE "C",
    buydate isodate,
    buynumber bigint,
    buyprice currency,
    buymoney currency,
    memo text COLLATE "C"
);
CREATE INDEX isbuy_did ON isbuy (DID);

CREATE TABLE ismaintain (
    ID bigint PRIMARY KEY,
    DID citext COLLATE "C",
    name text COLLATE "C",
    buydate isodate,
    buynumber bigint,
    buyprice currency,
    buymoney currency,
    memo text COLLATE "C",
    maintaintype bigint
);
CREATE INDEX ismaintain_did ON ismaintain (DID);

CREATE TABLE isbad (
    ID bigint PRIMARY KEY,
    DID citext COLLATE "C",
    name text COLLATE "C",
    buydate isodate,
    buynumber bigint,
    buyprice currency,
    buymoney currency,
    memo text COLLATE "C"
);
CREATE INDEX isbad_did ON isbad (DID);

CREATE TABLE isborrow (
    id bigint,
    aid citext COLLATE "C",
    borcaption text COLLATE "C",
    borrowname text COLLATE "C",
    borrowdate isodate,
    returndate isodate,
    borrownumber bigint,
    borrowuse text COLLATE "C",
    AuthorizeMan1 text COLLATE "C",
    AuthorizeMan2 text COLLATE "C",
    memo text COLLATE "C",
    eid bigint,
    eid1 bigint,
    borrowstatus bigint,
    duedate isodate
);
CREATE INDEX isborrow_id ON isborrow (id);
CREATE INDEX isborrow_aid_status ON isborrow (aid, borrowstatus);
CREATE INDEX isborrow_eid_status ON isborrow (eid, borrowstatus);
CREATE INDEX isborrow_status_borrowdate ON isborrow (borrowstatus, borrowdate);
CREATE INDEX isborrow_status_duedate ON isborrow (borrowstatus, duedate);

CREATE TABLE endid (
    borrownum bigint,
    branch bigint,
    employee bigint
);
INSERT INTO endid (borrownum, branch, employee) VALUES (0, 1, 0);

CREATE TABLE bra (
    branch bigint,
    name text COLLATE "C"
);
CREATE INDEX bra_branch ON bra (branch);

CREATE TABLE employee (
    id bigint,
    gid text COLLATE "C",
    name text COLLATE "C",
    sfid text COLLATE "C",
    sex text COLLATE "C",
    Birthday isodate,
    Marriage text COLLATE "C",
    Number text COLLATE "C",
    Folk text COLLATE "C",
    Native text COLLATE "C",
    School text COLLATE "C",
    Speciality text COLLATE "C",
    Address text COLLATE "C",
    Kultur text COLLATE "C",
    HandSet text COLLATE "C",
    tel text COLLATE "C",
    email text COLLATE "C",
    Worktype text COLLATE "C",
    duty text COLLATE "C",
    workyear bigint,
    temppay bigint,
    pay bigint,
    Jobtime isodate,
    TempWorktime isodate,
    Worktime isodate,
    status bigint,
    branch bigint,
    job text COLLATE "C",
    study text COLLATE "C",
    family text COLLATE "C",
    baktel text COLLATE "C",
    Card text COLLATE "C",
    Award text COLLATE "C",
    Cultivate text COLLATE "C",
    memo text COLLATE "C"
);
CREATE INDEX employee_id ON employee (id);
CREATE INDEX employee_status_branch ON employee (status, branch);

CREATE TABLE employee_pic (
    id bigint PRIMARY KEY,
    pic blob
);
CREATE FUNCTION employee_pic_delete() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM employee_pic WHERE id = OLD.id;
    RETURN NULL;
END $$;
CREATE TRIGGER employee_pic_delete AFTER DELETE ON employee
    FOR EACH ROW EXECUTE FUNCTION employee_pic_delete();
CREATE FUNCTION employee_pic_renumber() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    UPDATE employee_pic SET id = NEW.id WHERE id = OLD.id;
    RETURN NULL;
END $$;
CREATE TRIGGER employee_pic_renumber AFTER UPDATE OF id ON employee
    FOR EACH ROW EXECUTE FUNCTION employee_pic_renumber();

CREATE TABLE combounit (
    id bigint PRIMARY KEY,
    name text COLLATE "C",
    memo text COLLATE "C",
    type bigint
);

CREATE TABLE purvey (
    inc text COLLATE "C" NOT NULL,
    type text COLLATE "C" NOT NULL,
    name text COLLATE "C",
    sex text COLLATE "C",
    duty text COLLATE "C",
    tel text COLLATE "C",
    handset text COLLATE "C",
    fax text COLLATE "C",
    email text COLLATE "C",
    qq text COLLATE "C",
    msn text COLLATE "C",
    post text COLLATE "C",
    address text COLLATE "C",
    memo text COLLATE "C"
);

-- VARCHAR(50) on the file, where the length is not enforced.
CREATE TABLE corpname (
    Unit text COLLATE "C",
    Address text COLLATE "C",
    Tel text COLLATE "C",
    Post text COLLATE "C",
    Email text COLLATE "C",
    QQ bigint
);

-- "user" is a reserved word of the server: the driver quotes it in the program's statements.
CREATE TABLE system (
    id bigint PRIMARY KEY,
    "user" text COLLATE "C",
    password text COLLATE "C",
    allow text COLLATE "C"
);

CREATE TABLE stocktake (
    id bigint PRIMARY KEY,
    created text COLLATE "C" NOT NULL,
    closed text COLLATE "C",
    scope bigint NOT NULL DEFAULT 0,
    scopename text COLLATE "C",
    memo text COLLATE "C"
);

CREATE TABLE stocktakeitem (
    id bigint PRIMARY KEY,
    stocktake bigint NOT NULL,
    listid citext COLLATE "C" NOT NULL,
    caption text COLLATE "C",
    expected bigint NOT NULL,
    onloan bigint NOT NULL,
    borrowers text COLLATE "C",
    found bigint NOT NULL DEFAULT 0,
    UNIQUE (stocktake, listid)
);

CREATE TABLE stocktakescan (
    id bigint PRIMARY KEY,
    stocktake bigint NOT NULL,
    scanned citext COLLATE "C" NOT NULL,
    kind bigint NOT NULL,
    item bigint,
    caption text COLLATE "C",
    at text COLLATE "C" NOT NULL
);
CREATE INDEX stocktakescan_stocktake ON stocktakescan (stocktake, kind);

CREATE TABLE istransfer (
    id bigint PRIMARY KEY,
    listid citext COLLATE "C" NOT NULL,
    caption text COLLATE "C",
    transdate isodate NOT NULL,
    frombranch bigint,
    frombranchname text COLLATE "C",
    tobranch bigint,
    tobranchname text COLLATE "C",
    fromplace text COLLATE "C",
    toplace text COLLATE "C",
    fromkeeper text COLLATE "C",
    fromkeeperid bigint,
    tokeeper text COLLATE "C",
    tokeeperid bigint,
    reason text COLLATE "C",
    approver text COLLATE "C",
    approverid bigint,
    operator text COLLATE "C"
);
CREATE INDEX istransfer_listid ON istransfer (listid, transdate);
CREATE INDEX istransfer_transdate ON istransfer (transdate);

CREATE TABLE deprmonth (
    month bigint PRIMARY KEY,
    booked text COLLATE "C" NOT NULL,
    operator text COLLATE "C",
    assets bigint NOT NULL,
    total currency NOT NULL
);

CREATE TABLE depreciation (
    id bigint PRIMARY KEY,
    month bigint NOT NULL,
    asset bigint NOT NULL,
    listid citext COLLATE "C",
    caption text COLLATE "C",
    subclass bigint,
    room text COLLATE "C",
    method bigint NOT NULL,
    cost currency NOT NULL,
    residual currency NOT NULL,
    amount currency NOT NULL,
    accumulated currency NOT NULL,
    net currency NOT NULL,
    remaining bigint NOT NULL,
    workload currency,
    used currency,
    anchor bigint NOT NULL,
    anchorsum currency NOT NULL,
    anchorwork currency,
    terms text COLLATE "C" NOT NULL,
    UNIQUE (month, asset)
);
CREATE INDEX depreciation_asset ON depreciation (asset, month);
CREATE INDEX depreciation_amount ON depreciation (month, asset, amount);

CREATE TABLE deprworkload (
    month bigint NOT NULL,
    asset bigint NOT NULL,
    workload currency NOT NULL,
    PRIMARY KEY (month, asset)
);

CREATE TABLE options (
    name citext COLLATE "C" PRIMARY KEY,
    value text COLLATE "C"
);

CREATE TABLE oplog (
    seq bigint PRIMARY KEY,
    at text COLLATE "C" NOT NULL,
    operator text COLLATE "C" NOT NULL,
    host text COLLATE "C" NOT NULL,
    operation text COLLATE "C" NOT NULL,
    summary text COLLATE "C" NOT NULL,
    changes text COLLATE "C" NOT NULL,
    hash text COLLATE "C" NOT NULL
);
CREATE TABLE oplog_key (
    key citext COLLATE "C" NOT NULL,
    seq bigint NOT NULL,
    PRIMARY KEY (key, seq)
);
CREATE TABLE oplog_head (
    logid text COLLATE "C" NOT NULL DEFAULT '',
    seq bigint NOT NULL DEFAULT 0,
    hash text COLLATE "C" NOT NULL DEFAULT ''
);
INSERT INTO oplog_head (logid, seq, hash) VALUES ('', 0, '');
CREATE TABLE oplog_part (
    seq bigint NOT NULL,
    part bigint NOT NULL,
    changes blob NOT NULL,
    PRIMARY KEY (seq, part)
);

-- What the program's statements use of the file engine's SQL, with the file engine's results. The driver
-- renames the calls whose names the server has for something else (date, substr, two-argument max and min,
-- char, cast to an integer) to the sqlite_ ones; the others keep their names.

-- The file engine's Julian day, in milliseconds, of a day (a day past the end of its month runs on into the next).
CREATE FUNCTION sqlite_time_make(y bigint, mo bigint, d bigint, ms bigint) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    a bigint;
    b bigint;
BEGIN
    IF mo <= 2 THEN
        y := y - 1;
        mo := mo + 12;
    END IF;
    a := y / 100;
    b := 2 - a + a / 4;
    RETURN (36525 * (y + 4716) / 100 + 306001 * (mo + 1) / 10000 + d + b) * 86400000 - 131716800000 + ms;
END $$;

-- A time as the file engine keeps it inside: a Julian day in milliseconds. NULL for a text that is no time.
-- Takes 'YYYY-MM-DD', optionally with ' HH:MM', ':SS' and a fraction ('T' for the blank too), 'now' (UTC,
-- one time for the whole statement) or a Julian day number; the day of the month is not checked against
-- the month, as the file engine does not (the 31st of February is the 3rd of March).
CREATE FUNCTION sqlite_time_parse(t text) RETURNS bigint LANGUAGE plpgsql STABLE AS $$
DECLARE
    m text[];
    y bigint; mo bigint; d bigint;
    ms bigint := 0;
BEGIN
    IF t IS NULL THEN
        RETURN NULL;
    END IF;
    t := btrim(t);
    IF lower(t) = 'now' THEN
        RETURN round(extract(epoch FROM statement_timestamp()) * 1000)::bigint + 210866760000000;
    END IF;
    IF t ~ '^[0-9]+(\.[0-9]*)?$' THEN
        RETURN round(t::numeric * 86400000)::bigint;
    END IF;
    m := regexp_match(t, '^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}(?:\.\d*)?))?)?$');
    IF m IS NULL THEN
        RETURN NULL;
    END IF;
    y := m[1]::bigint; mo := m[2]::bigint; d := m[3]::bigint;
    IF mo NOT BETWEEN 1 AND 12 OR d NOT BETWEEN 1 AND 31 THEN
        RETURN NULL;
    END IF;
    IF m[4] IS NOT NULL THEN
        IF m[4]::int > 24 OR m[5]::int > 59 OR coalesce(m[6]::numeric, 0) >= 60 THEN
            RETURN NULL;
        END IF;
        ms := m[4]::bigint * 3600000 + m[5]::bigint * 60000 + round(coalesce(m[6]::numeric, 0) * 1000)::bigint;
    END IF;
    RETURN sqlite_time_make(y, mo, d, ms);
END $$;

-- The parts of such a time: year, month, day, hour, minute, milliseconds of the minute.
CREATE FUNCTION sqlite_time_parts(ijd bigint, OUT y bigint, OUT mo bigint, OUT d bigint, OUT h bigint,
                                  OUT mi bigint, OUT ms bigint)
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    z bigint := (ijd + 43200000) / 86400000;
    a bigint; b bigint; c bigint; dd bigint; e bigint; s bigint;
BEGIN
    a := trunc((z - 1867216.25) / 36524.25);
    a := z + 1 + a - a / 4;
    b := a + 1524;
    c := trunc((b - 122.1) / 365.25);
    dd := (36525 * (c & 32767)) / 100;
    e := trunc((b - dd) / 30.6001);
    d := b - dd - trunc(30.6001 * e);
    mo := CASE WHEN e < 14 THEN e - 1 ELSE e - 13 END;
    y := CASE WHEN mo > 2 THEN c - 4716 ELSE c - 4715 END;
    s := (ijd + 43200000) % 86400000;
    h := s / 3600000;
    mi := (s % 3600000) / 60000;
    ms := s % 60000;
END $$;

-- The time with the file engine's modifiers applied in order ('start of month', '+3 months', '-1 day', ...);
-- NULL for a modifier it does not know.
CREATE FUNCTION sqlite_time(t text, mods text[]) RETURNS bigint LANGUAGE plpgsql STABLE AS $$
DECLARE
    ijd bigint := sqlite_time_parse(t);
    p record;
    m text[];
    n numeric;
    unit text;
    mod text;
    x bigint;
BEGIN
    FOREACH mod IN ARRAY coalesce(mods, '{}') LOOP
        EXIT WHEN ijd IS NULL;
        mod := lower(btrim(mod));
        p := sqlite_time_parts(ijd);
        IF mod = 'start of month' THEN
            ijd := sqlite_time_make(p.y, p.mo, 1, 0);
        ELSIF mod = 'start of year' THEN
            ijd := sqlite_time_make(p.y, 1, 1, 0);
        ELSIF mod = 'start of day' THEN
            ijd := ijd - (p.h * 3600000 + p.mi * 60000 + p.ms);
        ELSE
            m := regexp_match(mod, '^([+-]?[0-9]+(?:\.[0-9]*)?|[+-]?\.[0-9]+) *(day|hour|minute|second|month|year)s?$');
            IF m IS NULL THEN
                RETURN NULL;
            END IF;
            n := m[1]::numeric;
            unit := m[2];
            IF unit = 'month' OR unit = 'year' THEN
                x := trunc(n);
                IF unit = 'year' THEN
                    p.y := p.y + x;
                ELSE
                    p.mo := p.mo + x;
                    x := CASE WHEN p.mo > 0 THEN (p.mo - 1) / 12 ELSE (p.mo - 12) / 12 END;
                    p.y := p.y + x;
                    p.mo := p.mo - x * 12;
                END IF;
                -- The day stays as it was, past the end of a shorter month too.
                ijd := sqlite_time_make(p.y, p.mo, p.d, p.h * 3600000 + p.mi * 60000 + p.ms);
                n := n - trunc(n);
                IF n <> 0 THEN
                    ijd := ijd + round(n * CASE WHEN unit = 'year' THEN 365 ELSE 30 END * 86400000)::bigint;
                END IF;
            ELSE
                ijd := ijd + round(n * CASE unit WHEN 'day' THEN 86400000 WHEN 'hour' THEN 3600000
                                                WHEN 'minute' THEN 60000 ELSE 1000 END)::bigint;
            END IF;
        END IF;
    END LOOP;
    RETURN ijd;
END $$;

CREATE FUNCTION julianday(t text, VARIADIC mods text[] DEFAULT '{}') RETURNS double precision
LANGUAGE sql STABLE AS $$ SELECT sqlite_time(t, mods) / 86400000.0::double precision $$;

CREATE FUNCTION sqlite_date(t text, VARIADIC mods text[] DEFAULT '{}') RETURNS text LANGUAGE sql STABLE AS $$
    SELECT lpad(p.y::text, 4, '0') || '-' || lpad(p.mo::text, 2, '0') || '-' || lpad(p.d::text, 2, '0')
    FROM sqlite_time_parts(sqlite_time(t, mods)) p WHERE p.y IS NOT NULL
$$;

CREATE FUNCTION datetime(t text, VARIADIC mods text[] DEFAULT '{}') RETURNS text LANGUAGE sql STABLE AS $$
    SELECT sqlite_date(t, VARIADIC mods) || ' ' || lpad(p.h::text, 2, '0') || ':' || lpad(p.mi::text, 2, '0')
           || ':' || lpad((p.ms / 1000)::text, 2, '0')
    FROM sqlite_time_parts(sqlite_time(t, mods)) p WHERE p.y IS NOT NULL
$$;

-- %d %m %Y %H %M %S %f %j %w %s %J and %%, as the file engine writes them.
CREATE FUNCTION strftime(f text, t text, VARIADIC mods text[] DEFAULT '{}') RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    ijd bigint := sqlite_time(t, mods);
    p record;
    out text := '';
    i int := 1;
    c text;
BEGIN
    IF ijd IS NULL OR f IS NULL THEN
        RETURN NULL;
    END IF;
    p := sqlite_time_parts(ijd);
    WHILE i <= length(f) LOOP
        c := substr(f, i, 1);
        IF c <> '%' OR i = length(f) THEN
            out := out || c;
        ELSE
            i := i + 1;
            c := substr(f, i, 1);
            out := out || CASE c
                WHEN 'd' THEN lpad(p.d::text, 2, '0')
                WHEN 'm' THEN lpad(p.mo::text, 2, '0')
                WHEN 'Y' THEN lpad(p.y::text, 4, '0')
                WHEN 'H' THEN lpad(p.h::text, 2, '0')
                WHEN 'M' THEN lpad(p.mi::text, 2, '0')
                WHEN 'S' THEN lpad((p.ms / 1000)::text, 2, '0')
                WHEN 'f' THEN lpad((p.ms / 1000)::text, 2, '0') || '.' || lpad((p.ms % 1000)::text, 3, '0')
                WHEN 'j' THEN lpad(((ijd - sqlite_time_make(p.y, 1, 1, 0)) / 86400000 + 1)::text, 3, '0')
                WHEN 'w' THEN (((ijd + 129600000) / 86400000) % 7)::text
                WHEN 's' THEN ((ijd - 210866760000000) / 1000)::text
                WHEN 'J' THEN (ijd / 86400000.0::double precision)::text
                WHEN '%' THEN '%'
                ELSE NULL END;
            IF out IS NULL THEN
                RETURN NULL;
            END IF;
        END IF;
        i := i + 1;
    END LOOP;
    RETURN out;
END $$;

-- substr counts from 1; a start below 1 counts from the end, and a negative length takes the characters
-- before the start (the file engine's own steps).
CREATE FUNCTION sqlite_substr(s text, start bigint, len bigint) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    n bigint := length(s);
    p1 bigint := start;
    p2 bigint := abs(len);
BEGIN
    IF s IS NULL OR start IS NULL OR len IS NULL THEN
        RETURN NULL;
    END IF;
    IF p1 < 0 THEN
        p1 := p1 + n;
        IF p1 < 0 THEN
            p2 := greatest(p2 + p1, 0);
            p1 := 0;
        END IF;
    ELSIF p1 > 0 THEN
        p1 := p1 - 1;
    ELSIF p2 > 0 THEN
        p2 := p2 - 1;
    END IF;
    IF len < 0 THEN
        p1 := p1 - p2;
        IF p1 < 0 THEN
            p2 := p2 + p1;
            p1 := 0;
        END IF;
    END IF;
    p2 := greatest(least(p2, n - p1), 0);
    RETURN substr(s, (p1 + 1)::int, p2::int);
END $$;
CREATE FUNCTION sqlite_substr(s text, start bigint) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT sqlite_substr(s, start, 2147483647)
$$;

-- max and min of several values: NULL when any of them is.
CREATE FUNCTION sqlite_max(VARIADIC v anycompatiblearray) RETURNS anycompatible LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN array_position(v, NULL) IS NULL THEN (SELECT max(x) FROM unnest(v) x) END
$$;
CREATE FUNCTION sqlite_min(VARIADIC v anycompatiblearray) RETURNS anycompatible LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN array_position(v, NULL) IS NULL THEN (SELECT min(x) FROM unnest(v) x) END
$$;

CREATE FUNCTION sqlite_char(VARIADIC c bigint[]) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT coalesce(string_agg(chr(x::int), '' ORDER BY i), '') FROM unnest(c) WITH ORDINALITY u(x, i)
$$;

-- CAST(x AS INTEGER): a real is cut towards zero, a text gives the whole number it begins with (0 when none).
CREATE FUNCTION sqlite_integer(x double precision) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$
    SELECT trunc(x)::bigint
$$;
CREATE FUNCTION sqlite_integer(x bigint) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT x $$;
CREATE FUNCTION sqlite_integer(x numeric) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$ SELECT trunc(x)::bigint $$;
CREATE FUNCTION sqlite_integer(x text) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$
    SELECT coalesce((regexp_match(x, '^\s*([+-]?[0-9]{1,18})'))[1]::bigint, 0) WHERE x IS NOT NULL
$$;

-- group_concat skips NULLs; the separator is ',' unless given.
CREATE FUNCTION sqlite_concat_step(acc text, v anynonarray, sep text) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN v IS NULL THEN acc WHEN acc IS NULL THEN v::text ELSE acc || coalesce(sep, '') || v::text END
$$;
CREATE FUNCTION sqlite_concat_step(acc text, v anynonarray) RETURNS text LANGUAGE sql IMMUTABLE AS $$
    SELECT sqlite_concat_step(acc, v, ',')
$$;
CREATE AGGREGATE group_concat(anynonarray, text) (SFUNC = sqlite_concat_step, STYPE = text);
CREATE AGGREGATE group_concat(anynonarray) (SFUNC = sqlite_concat_step, STYPE = text);

-- A comparison is a number on the file (1 or 0), which sum() adds up.
CREATE FUNCTION sqlite_truth_add(acc bigint, v boolean) RETURNS bigint LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN v IS NULL THEN acc ELSE coalesce(acc, 0) + v::int END
$$;
CREATE AGGREGATE sum(boolean) (SFUNC = sqlite_truth_add, STYPE = bigint);

-- total(): the sum as a real, 0.0 for no rows.
CREATE AGGREGATE total(double precision) (SFUNC = float8pl, STYPE = double precision, INITCOND = '0');

-- Rows known by rowid. The program names rows as the file does, by rowid (the datasets select it and find
-- rows by it); the file's rowid is the table's INTEGER PRIMARY KEY where it has one, else a hidden number.
-- Here every table gets a real column rowid, set by a trigger: equal to that key where the table has one
-- (either may be written, the other follows, as with the file's alias), else the next number of the table's
-- own sequence; a number given explicitly (a copy of a file keeps its rowids) moves the sequence past it.
-- A trigger rather than an identity column, because only a trigger keeps the two columns one and lets both
-- take given numbers. Unlike the file, numbers of deleted rows are never given again. The driver leaves
-- rowid out of what "*" selects, as the file does. A table made by a later step calls brimvale_rowid too (the
-- driver does it for a CREATE TABLE of the program's, with counted for AUTOINCREMENT).
CREATE FUNCTION brimvale_rowid(tbl regclass, counted boolean DEFAULT false) RETURNS void LANGUAGE plpgsql AS $fn$
DECLARE
    name text := (SELECT relname FROM pg_class WHERE oid = tbl);
    -- The table's own schema: a temporary table's sequence and trigger are temporary too.
    nsp text := (SELECT quote_ident(n.nspname) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
                 WHERE c.oid = tbl);
    alias text;
    seq regclass;
    -- What the trigger does with a given number: moves the sequence past it.
    follow text;
BEGIN
    SELECT a.attname INTO alias
    FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0]
    WHERE i.indrelid = tbl AND i.indisprimary AND i.indnkeyatts = 1 AND a.atttypid = 'bigint'::regtype;
    EXECUTE format('CREATE SEQUENCE %s.%I MINVALUE 0 START 1', nsp, name || '_rowid_seq');
    seq := format('%s.%I', nsp, name || '_rowid_seq')::regclass;
    EXECUTE format('ALTER TABLE %s ADD COLUMN rowid bigint', tbl);
    EXECUTE format('ALTER SEQUENCE %s OWNED BY %s.rowid', seq, tbl);
    follow := format('IF NEW.rowid > coalesce(pg_sequence_last_value(%1$s::regclass), 0) THEN
                          PERFORM setval(%1$s::regclass, NEW.rowid);
                      END IF;', seq::oid);
    IF alias IS NULL THEN
        EXECUTE format('UPDATE %s SET rowid = nextval(%s::regclass)', tbl, seq::oid);
        EXECUTE format($f$CREATE OR REPLACE FUNCTION %s.%I() RETURNS trigger LANGUAGE plpgsql AS $b$
            BEGIN
                IF NEW.rowid IS NULL THEN
                    NEW.rowid := nextval(%s::regclass);
                ELSE
                    %s
                END IF;
                RETURN NEW;
            END $b$$f$, nsp, name || '_rowid', seq::oid, follow);
        EXECUTE format('CREATE TRIGGER %I BEFORE INSERT ON %s FOR EACH ROW EXECUTE FUNCTION %s.%I()',
                       name || '_rowid', tbl, nsp, name || '_rowid');
    ELSE
        EXECUTE format('UPDATE %s SET rowid = %I', tbl, alias);
        EXECUTE format('SELECT setval(%s::regclass, max(rowid)) FROM %s HAVING max(rowid) > 0', seq::oid, tbl);
        EXECUTE format($f$CREATE OR REPLACE FUNCTION %5$s.%1$I() RETURNS trigger LANGUAGE plpgsql AS $b$
            BEGIN
                IF TG_OP = 'INSERT' THEN
                    IF NEW.%2$I IS NULL THEN
                        NEW.%2$I := coalesce(NEW.rowid, nextval(%3$s::regclass));
                    END IF;
                ELSIF NEW.%2$I IS NOT DISTINCT FROM OLD.%2$I AND NEW.rowid IS DISTINCT FROM OLD.rowid THEN
                    NEW.%2$I := NEW.rowid;
                END IF;
                NEW.rowid := NEW.%2$I;
                %4$s
                RETURN NEW;
            END $b$$f$, name || '_rowid', alias, seq::oid, follow, nsp);
        EXECUTE format('CREATE TRIGGER %I BEFORE INSERT OR UPDATE ON %s FOR EACH ROW EXECUTE FUNCTION %s.%I()',
                       name || '_rowid', tbl, nsp, name || '_rowid');
    END IF;
    EXECUTE format('ALTER TABLE %s ALTER COLUMN rowid SET NOT NULL', tbl);
    EXECUTE format('CREATE UNIQUE INDEX %I ON %s (rowid)', name || '_rowid', tbl);
    -- The file's AUTOINCREMENT tables: their counters are the ones a copy keeps (the file's sqlite_sequence).
    IF counted THEN
        EXECUTE format('COMMENT ON SEQUENCE %s IS %L', seq, 'AUTOINCREMENT');
    END IF;
END $fn$;
-- Every table but oplog_key, which the file keeps WITHOUT ROWID.
DO $$
BEGIN
    PERFORM brimvale_rowid(c.oid, c.relname IN ('dictionary', 'isbuy', 'ismaintain', 'isbad', 'combounit', 'system',
                                                'stocktake', 'stocktakeitem', 'stocktakescan', 'istransfer',
                                                'depreciation'))
    FROM pg_class c
    WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind = 'r'
      AND c.relname NOT IN ('brimvale_layout', 'oplog_key')
    ORDER BY c.oid;
END $$;

-- The operation log's capture. A server has no temporary triggers, so every table of ours carries one that
-- copies each row written into the writing session's own temporary table, pg_temp.oplog_capture, and only
-- while that session has one (its log's capture made it: brimvale_oplog_session); the connection reads and
-- empties it as the file's capture does its own. Values go as text with a letter for their type (i integer,
-- t text, n null) in column order, a picture as its length, so that the entry is the file's byte for byte.
CREATE FUNCTION brimvale_oplog_session() RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
    PERFORM brimvale_oplog_attach_missing();
    CREATE TEMP TABLE IF NOT EXISTS oplog_capture (seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, tbl text,
                                                   rid bigint, op text, bchg text, t text, v text[]);
    RETURN 1;
END $$;
CREATE FUNCTION brimvale_item(a text[], i integer) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT a[i] $$;
CREATE FUNCTION brimvale_oplog_values(a_row json, pictures text[], OUT t text, OUT v text[]) LANGUAGE sql STABLE AS $$
    SELECT coalesce(string_agg(CASE WHEN json_typeof(e.value) = 'null' THEN 'n'
                                    WHEN e.key = ANY (pictures) OR json_typeof(e.value) IN ('number', 'boolean') THEN 'i'
                                    ELSE 't' END, '' ORDER BY e.n), ''),
           array_agg(CASE WHEN json_typeof(e.value) = 'null' THEN NULL
                          WHEN e.key = ANY (pictures) THEN ((length(e.value #>> '{}') - 2) / 2)::text
                          WHEN json_typeof(e.value) = 'boolean' THEN CASE WHEN e.value::text = 'true' THEN '1' ELSE '0' END
                          ELSE e.value #>> '{}' END ORDER BY e.n)
    FROM json_each(a_row) WITH ORDINALITY AS e(key, value, n)
    WHERE e.key <> 'rowid'
$$;
-- Which pictures an update changed: '1' or '0' for every column in order.
CREATE FUNCTION brimvale_oplog_changed(old_row json, new_row json, pictures text[]) RETURNS text LANGUAGE sql
STABLE AS $$
    SELECT coalesce(string_agg(CASE WHEN a.key = ANY (pictures) AND a.value::text IS DISTINCT FROM b.value::text
                                    THEN '1' ELSE '0' END, '' ORDER BY a.n), '')
    FROM json_each(old_row) WITH ORDINALITY AS a(key, value, n) JOIN json_each(new_row) AS b ON b.key = a.key
    WHERE a.key <> 'rowid'
$$;
CREATE FUNCTION brimvale_oplog_row() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    o json;
    n json;
BEGIN
    IF to_regclass('pg_temp.oplog_capture') IS NULL THEN
        RETURN NULL;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        o := row_to_json(OLD);
        INSERT INTO pg_temp.oplog_capture (tbl, rid, op, t, v)
        SELECT TG_TABLE_NAME, OLD.rowid, CASE TG_OP WHEN 'DELETE' THEN 'D' ELSE 'O' END, x.t, x.v
        FROM brimvale_oplog_values(o, TG_ARGV) x;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        n := row_to_json(NEW);
        INSERT INTO pg_temp.oplog_capture (tbl, rid, op, bchg, t, v)
        SELECT TG_TABLE_NAME, NEW.rowid, CASE TG_OP WHEN 'INSERT' THEN 'I' ELSE 'N' END,
               CASE WHEN TG_OP = 'UPDATE' THEN brimvale_oplog_changed(o, n, TG_ARGV) END, x.t, x.v
        FROM brimvale_oplog_values(n, TG_ARGV) x;
    END IF;
    RETURN NULL;
END $$;
-- A table of ours gets its capture trigger, its pictures named; a step that makes a table or adds a picture
-- column calls this for it.
CREATE FUNCTION brimvale_oplog_attach(tbl regclass) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    EXECUTE format('CREATE OR REPLACE TRIGGER oplog_capture AFTER INSERT OR UPDATE OR DELETE ON %s FOR EACH ROW '
                   'EXECUTE FUNCTION brimvale_oplog_row(%s)', tbl,
                   (SELECT string_agg(quote_literal(a.attname), ', ' ORDER BY a.attnum) FROM pg_attribute a
                    WHERE a.attrelid = tbl AND a.attnum > 0 AND NOT a.attisdropped AND a.atttypid = 'blob'::regtype));
END $$;
-- Every table of ours without one (the log's own tables and the layout's aside): all of them here, and a
-- table a later step made without calling brimvale_oplog_attach when a session's capture begins.
CREATE FUNCTION brimvale_oplog_attach_missing() RETURNS void LANGUAGE sql AS $$
    SELECT brimvale_oplog_attach(c.oid)
    FROM pg_class c
    WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind = 'r'
      AND c.relname <> 'brimvale_layout' AND c.relname NOT LIKE 'oplog%'
      AND NOT EXISTS (SELECT 1 FROM pg_trigger g WHERE g.tgrelid = c.oid AND g.tgname = 'oplog_capture')
    ORDER BY c.oid;
$$;
SELECT brimvale_oplog_attach_missing();
-- Other desks hear of every committed change: each statement that writes a table notifies on channel
-- brimvale_changes with the table's name and the rowids it touched ("isborrow 12,13"), in as many
-- notifications as keep each under the server's payload limit (8000 bytes); the server hands them out at
-- the commit, and not at all after a rollback. The log's own tables are left out (every writing transaction
-- writes them). Transition tables take one event each, hence three triggers a table.
CREATE FUNCTION brimvale_notify() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    ids text;
BEGIN
    IF TG_OP = 'INSERT' THEN
        FOR ids IN SELECT string_agg(rowid::text, ',' ORDER BY rowid) FROM
                       (SELECT DISTINCT rowid FROM new_rows) r GROUP BY rowid / 300 LOOP
            PERFORM pg_notify('brimvale_changes', TG_TABLE_NAME || ' ' || ids);
        END LOOP;
    ELSIF TG_OP = 'UPDATE' THEN
        FOR ids IN SELECT string_agg(rowid::text, ',' ORDER BY rowid) FROM
                       (SELECT rowid FROM new_rows UNION SELECT rowid FROM old_rows) r GROUP BY rowid / 300 LOOP
            PERFORM pg_notify('brimvale_changes', TG_TABLE_NAME || ' ' || ids);
        END LOOP;
    ELSE
        FOR ids IN SELECT string_agg(rowid::text, ',' ORDER BY rowid) FROM
                       (SELECT DISTINCT rowid FROM old_rows) r GROUP BY rowid / 300 LOOP
            PERFORM pg_notify('brimvale_changes', TG_TABLE_NAME || ' ' || ids);
        END LOOP;
    END IF;
    RETURN NULL;
END $$;
DO $$
DECLARE
    t text;
BEGIN
    FOR t IN SELECT relname FROM pg_class WHERE relnamespace = current_schema()::regnamespace AND relkind = 'r'
                                            AND relname <> 'brimvale_layout' AND relname NOT LIKE 'oplog%' LOOP
        EXECUTE format('CREATE TRIGGER %I AFTER INSERT ON %I REFERENCING NEW TABLE AS new_rows '
                       'FOR EACH STATEMENT EXECUTE FUNCTION brimvale_notify()', t || '_notify_insert', t);
        EXECUTE format('CREATE TRIGGER %I AFTER UPDATE ON %I REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows '
                       'FOR EACH STATEMENT EXECUTE FUNCTION brimvale_notify()', t || '_notify_update', t);
        EXECUTE format('CREATE TRIGGER %I AFTER DELETE ON %I REFERENCING OLD TABLE AS old_rows '
                       'FOR EACH STATEMENT EXECUTE FUNCTION brimvale_notify()', t || '_notify_delete', t);
    END LOOP;
END $$;

-- The desks signed in (data/desks.h): a schema of its own, so that nothing that works on the program's tables
-- (the copy, the log, the layout check, the notifications) takes it for one; only a server has several desks.
CREATE SCHEMA desks;
CREATE TABLE desks.session (
    pid integer PRIMARY KEY, -- the server process of the desk's connection
    machine text NOT NULL,
    account text NOT NULL,
    since text NOT NULL
);

INSERT INTO brimvale_layout (version) VALUES (10);
