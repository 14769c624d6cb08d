-- Brimvale database schema. Money columns are CURRENCY (ten-thousandths in an integer),
-- dates are DATE (ISO day text), pictures are BLOB (whole BMP files).
-- Pictures are kept out of the rows, in "<table>_pic" keyed by the owner's key column: the rows that
-- lists and trees read stay dense on their pages and never lead through a picture's pages.

-- An asset's usebranch is the department that uses it (bra.branch), place where it is kept, keeper and
-- keeperid its custodian (employee name and number); room is the older free text, kept as it was.
CREATE TABLE dictionary (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    PID INTEGER,
    caption TEXT,
    autoid TEXT COLLATE NOCASE,
    lastid INTEGER,
    listid TEXT COLLATE NOCASE,
    config TEXT,
    type INTEGER,
    purpose TEXT,
    buyman TEXT,
    room TEXT,
    unit TEXT,
    memo TEXT,
    sn TEXT,
    buydate DATE,
    buynumber INTEGER,
    buyprice CURRENCY,
    buymoney CURRENCY,
    borrow INTEGER,
    badnumber INTEGER,
    usebranch INTEGER,
    place TEXT,
    keeper TEXT,
    keeperid INTEGER,
    dmethod INTEGER DEFAULT 0,
    dlife INTEGER DEFAULT 60,
    drate INTEGER DEFAULT 500,
    dstart DATE,
    dopening CURRENCY,
    dworkload CURRENCY,
    dworkunit TEXT,
    warranty DATE,
    servicecycle INTEGER,
    lastservice DATE,
    minstock INTEGER
);
CREATE INDEX dictionary_autoid ON dictionary (autoid);
CREATE INDEX dictionary_listid ON dictionary (listid);
-- The reminders read only the assets that have a warranty, a service cycle or a minimum stock, and count
-- them from these indexes alone.
CREATE INDEX dictionary_warranty ON dictionary (warranty, listid, buynumber, badnumber) WHERE warranty > '';
CREATE INDEX dictionary_servicecycle ON dictionary (servicecycle, lastservice, buydate, listid, buynumber, badnumber)
    WHERE servicecycle > 0;
CREATE INDEX dictionary_minstock ON dictionary (minstock, type, listid, buynumber, badnumber, borrow)
    WHERE minstock > 0;

-- Depreciation terms of a fixed asset, and a subclass's defaults for its new assets (method, months, rate):
-- dmethod 0 年限平均法, 1 双倍余额递减法, 2 年数总和法, 3 工作量法, 4 不提折旧; dlife the months of the life;
-- drate the residual rate in hundredths of a percent; dstart the first day of use (empty: the purchase
-- date); dopening what was depreciated before the register's first month for the asset (empty: what the
-- rules give); dworkload the expected total workload (四位小数, as money) and dworkunit its unit.

-- dictionary.pic: the asset's picture.
CREATE TABLE dictionary_pic (
    ID INTEGER PRIMARY KEY,
    pic BLOB
);
CREATE TRIGGER dictionary_pic_delete AFTER DELETE ON dictionary
BEGIN
    DELETE FROM dictionary_pic WHERE ID = old.ID;
END;

CREATE TABLE isbuy (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    DID TEXT COLLATE NOCASE,
    name TEXT,
    buydate DATE,
    buynumber INTEGER,
    buyprice CURRENCY,
    buymoney CURRENCY,
    memo TEXT
);
CREATE INDEX isbuy_did ON isbuy (DID);

CREATE TABLE ismaintain (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    DID TEXT COLLATE NOCASE,
    name TEXT,
    buydate DATE,
    buynumber INTEGER,
    buyprice CURRENCY,
    buymoney CURRENCY,
    memo TEXT,
    maintaintype INTEGER
);
CREATE INDEX ismaintain_did ON ismaintain (DID);

CREATE TABLE isbad (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    DID TEXT COLLATE NOCASE,
    name TEXT,
    buydate DATE,
    buynumber INTEGER,
    buyprice CURRENCY,
    buymoney CURRENCY,
    memo TEXT
);
CREATE INDEX isbad_did ON isbad (DID);

CREATE TABLE isborrow (
    id INTEGER,
    aid TEXT COLLATE NOCASE,
    borcaption TEXT,
    borrowname TEXT,
    borrowdate DATE,
    returndate DATE,
    borrownumber INTEGER,
    borrowuse TEXT,
    AuthorizeMan1 TEXT,
    AuthorizeMan2 TEXT,
    memo TEXT,
    eid INTEGER,
    eid1 INTEGER,
    borrowstatus INTEGER,
    duedate DATE
);
CREATE INDEX isborrow_id ON isborrow (id);
CREATE INDEX isborrow_aid_status ON isborrow (aid, borrowstatus);
CREATE INDEX isborrow_eid_status ON isborrow (eid, borrowstatus);
CREATE INDEX isborrow_status_borrowdate ON isborrow (borrowstatus, borrowdate);
CREATE INDEX isborrow_status_duedate ON isborrow (borrowstatus, duedate);

-- borrownum and employee hold the last number issued, branch the next one.
CREATE TABLE endid (
    borrownum INTEGER,
    branch INTEGER,
    employee INTEGER
);
INSERT INTO endid (borrownum, branch, employee) VALUES (0, 1, 0);

CREATE TABLE bra (
    branch INTEGER,
    name TEXT
);
CREATE INDEX bra_branch ON bra (branch);

CREATE TABLE employee (
    id INTEGER,
    gid TEXT,
    name TEXT,
    sfid TEXT,
    sex TEXT,
    Birthday DATE,
    Marriage TEXT,
    Number TEXT,
    Folk TEXT,
    Native TEXT,
    School TEXT,
    Speciality TEXT,
    Address TEXT,
    Kultur TEXT,
    HandSet TEXT,
    tel TEXT,
    email TEXT,
    Worktype TEXT,
    duty TEXT,
    workyear INTEGER,
    temppay INTEGER,
    pay INTEGER,
    Jobtime DATE,
    TempWorktime DATE,
    Worktime DATE,
    status INTEGER,
    branch INTEGER,
    job TEXT,
    study TEXT,
    family TEXT,
    baktel TEXT,
    Card TEXT,
    Award TEXT,
    Cultivate TEXT,
    memo TEXT
);
CREATE INDEX employee_id ON employee (id);
CREATE INDEX employee_status_branch ON employee (status, branch);

-- employee.pic: the photograph, by employee number.
CREATE TABLE employee_pic (
    id INTEGER PRIMARY KEY,
    pic BLOB
);
CREATE TRIGGER employee_pic_delete AFTER DELETE ON employee
BEGIN
    DELETE FROM employee_pic WHERE id = old.id;
END;
CREATE TRIGGER employee_pic_renumber AFTER UPDATE OF id ON employee
BEGIN
    UPDATE employee_pic SET id = new.id WHERE id = old.id;
END;

CREATE TABLE combounit (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT,
    memo TEXT,
    type INTEGER
);

CREATE TABLE purvey (
    inc TEXT NOT NULL,
    type TEXT NOT NULL,
    name TEXT,
    sex TEXT,
    duty TEXT,
    tel TEXT,
    handset TEXT,
    fax TEXT,
    email TEXT,
    qq TEXT,
    msn TEXT,
    post TEXT,
    address TEXT,
    memo TEXT
);

CREATE TABLE corpname (
    Unit VARCHAR(50),
    Address VARCHAR(50),
    Tel VARCHAR(50),
    Post VARCHAR(50),
    Email VARCHAR(50),
    QQ INTEGER
);

CREATE TABLE system (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user TEXT,
    password TEXT,
    allow TEXT
);

-- Stocktakes: a count of the assets on site against the register. scope is the catalogue row of the
-- class or subclass counted (0: the whole catalogue); closed is empty while scans are taken.
CREATE TABLE stocktake (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    created TEXT NOT NULL,
    closed TEXT,
    scope INTEGER NOT NULL DEFAULT 0,
    scopename TEXT,
    memo TEXT
);

-- Every asset in scope as it stood when the stocktake began: it keeps its number and name when the
-- asset is deleted later. found counts the scans of it.
CREATE TABLE stocktakeitem (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    stocktake INTEGER NOT NULL REFERENCES stocktake (id),
    listid TEXT NOT NULL COLLATE NOCASE,
    caption TEXT,
    expected INTEGER NOT NULL,
    onloan INTEGER NOT NULL,
    borrowers TEXT,
    found INTEGER NOT NULL DEFAULT 0,
    UNIQUE (stocktake, listid)
);

-- Every scan in the order taken. kind: 0 counted (item set), 1 an asset outside the scope, 2 unknown.
CREATE TABLE stocktakescan (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    stocktake INTEGER NOT NULL REFERENCES stocktake (id),
    scanned TEXT NOT NULL COLLATE NOCASE,
    kind INTEGER NOT NULL,
    item INTEGER REFERENCES stocktakeitem (id),
    caption TEXT,
    at TEXT NOT NULL
);
CREATE INDEX stocktakescan_stocktake ON stocktakescan (stocktake, kind);

-- Transfers of an asset between departments, places and custodians. The names are those of the time:
-- they stay when a department or an employee is renamed or deleted later.
CREATE TABLE istransfer (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    listid TEXT NOT NULL COLLATE NOCASE,
    caption TEXT,
    transdate DATE NOT NULL,
    frombranch INTEGER,
    frombranchname TEXT,
    tobranch INTEGER,
    tobranchname TEXT,
    fromplace TEXT,
    toplace TEXT,
    fromkeeper TEXT,
    fromkeeperid INTEGER,
    tokeeper TEXT,
    tokeeperid INTEGER,
    reason TEXT,
    approver TEXT,
    approverid INTEGER,
    operator TEXT
);
CREATE INDEX istransfer_listid ON istransfer (listid, transdate);
CREATE INDEX istransfer_transdate ON istransfer (transdate);
-- Depreciation booked: the months in order (month as YYYYMM), and one row per fixed asset and month with
-- what the lists print and what the next month goes on from (anchor: the month of the life the plan
-- started at, anchorsum and anchorwork what was depreciated and worked before it; terms: the terms then).
CREATE TABLE deprmonth (
    month INTEGER PRIMARY KEY,
    booked TEXT NOT NULL,
    operator TEXT,
    assets INTEGER NOT NULL,
    total CURRENCY NOT NULL
);

CREATE TABLE depreciation (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    month INTEGER NOT NULL,
    asset INTEGER NOT NULL,
    listid TEXT COLLATE NOCASE,
    caption TEXT,
    subclass INTEGER,
    room TEXT,
    method INTEGER NOT NULL,
    cost CURRENCY NOT NULL,
    residual CURRENCY NOT NULL,
    amount CURRENCY NOT NULL,
    accumulated CURRENCY NOT NULL,
    net CURRENCY NOT NULL,
    remaining INTEGER NOT NULL,
    workload CURRENCY,
    used CURRENCY,
    anchor INTEGER NOT NULL,
    anchorsum CURRENCY NOT NULL,
    anchorwork CURRENCY,
    terms TEXT NOT NULL,
    UNIQUE (month, asset)
);
CREATE INDEX depreciation_asset ON depreciation (asset, month);
-- The 汇总表 sums a range of months from this index alone.
CREATE INDEX depreciation_amount ON depreciation (month, asset, amount);

-- The workload of a 工作量法 asset entered for a month not booked yet.
CREATE TABLE deprworkload (
    month INTEGER NOT NULL,
    asset INTEGER NOT NULL,
    workload CURRENCY NOT NULL,
    PRIMARY KEY (month, asset)
);

-- Settings that every operator of the file shares (the machine's own ones live in its settings file).
CREATE TABLE options (
    name TEXT PRIMARY KEY COLLATE NOCASE,
    value TEXT
);

-- The operation log: one entry per committed write, chained by SHA-256 (see data/oplog.h); oplog_key holds
-- the keys, asset numbers and names an entry's rows carry, for the search; oplog_head the newest entry.
CREATE TABLE oplog (
    seq INTEGER PRIMARY KEY,
    at TEXT NOT NULL,
    operator TEXT NOT NULL,
    host TEXT NOT NULL,
    operation TEXT NOT NULL,
    summary TEXT NOT NULL,
    changes TEXT NOT NULL,
    hash TEXT NOT NULL
);
CREATE TABLE oplog_key (
    key TEXT NOT NULL COLLATE NOCASE,
    seq INTEGER NOT NULL,
    PRIMARY KEY (key, seq)
) WITHOUT ROWID;
CREATE TABLE oplog_head (
    logid TEXT NOT NULL DEFAULT '',
    seq INTEGER NOT NULL DEFAULT 0,
    hash TEXT NOT NULL DEFAULT ''
);
INSERT INTO oplog_head (logid, seq, hash) VALUES ('', 0, '');

-- The layout version this schema is: the number of the last upgrade step.
PRAGMA user_version = 9;
