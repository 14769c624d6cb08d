-- Layout version 3 (the loans' due date), as the upgrade steps to it leave a file of the first layout;
-- kept to build old files in the tests.

CREATE TABLE endid (
    borrownum INTEGER,
    branch INTEGER,
    employee INTEGER
);
CREATE TABLE bra (
    branch INTEGER,
    name TEXT
);
CREATE INDEX bra_branch ON bra (branch);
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
CREATE TABLE dictionary_pic (ID INTEGER PRIMARY KEY, pic BLOB);
CREATE TABLE employee_pic (id INTEGER PRIMARY KEY, pic BLOB);
CREATE TABLE "dictionary" (ID INTEGER PRIMARY KEY AUTOINCREMENT, PID INTEGER, caption TEXT, autoid TEXT COLLATE NOCASE, lastid INTEGER,listid TEXT COLLATE NOCASE, config TEXT, type INTEGER, purpose TEXT, buyman TEXT, room TEXT, unit TEXT,memo TEXT, sn TEXT, buydate DATE, buynumber INTEGER, buyprice CURRENCY, buymoney CURRENCY, borrow INTEGER,badnumber INTEGER);
CREATE INDEX dictionary_autoid ON dictionary (autoid);
CREATE INDEX dictionary_listid ON dictionary (listid);
CREATE TABLE "isbuy" (ID INTEGER PRIMARY KEY AUTOINCREMENT, DID TEXT COLLATE NOCASE, name TEXT, buydate DATE,buynumber INTEGER, buyprice CURRENCY, buymoney CURRENCY, memo TEXT);
CREATE INDEX isbuy_did ON isbuy (DID);
CREATE TABLE "ismaintain" (ID INTEGER PRIMARY KEY AUTOINCREMENT, DID TEXT COLLATE NOCASE, name TEXT, buydate DATE,buynumber INTEGER, buyprice CURRENCY, buymoney CURRENCY, memo TEXT);
CREATE INDEX ismaintain_did ON ismaintain (DID);
CREATE TABLE "isbad" (ID INTEGER PRIMARY KEY AUTOINCREMENT, DID TEXT COLLATE NOCASE, name TEXT, buydate DATE,buynumber INTEGER, buyprice CURRENCY, buymoney CURRENCY, memo TEXT);
CREATE INDEX isbad_did ON isbad (DID);
CREATE TABLE "isborrow" (id INTEGER, aid TEXT COLLATE NOCASE, borcaption TEXT, borrowname TEXT, borrowdate DATE, returndate DATE,borrownumber INTEGER, borrowuse TEXT, AuthorizeMan1 TEXT, AuthorizeMan2 TEXT, memo TEXT, eid INTEGER,eid1 INTEGER, borrowstatus INTEGER, "duedate" DATE);
CREATE INDEX isborrow_id ON isborrow (id);
CREATE INDEX isborrow_aid_status ON isborrow (aid, borrowstatus);
CREATE INDEX isborrow_eid_status ON isborrow (eid, borrowstatus);
CREATE INDEX isborrow_status_borrowdate ON isborrow (borrowstatus, borrowdate);
CREATE TABLE "employee" (id INTEGER, gid TEXT, name TEXT, sfid TEXT, sex TEXT, Birthday DATE, Marriage TEXT, Number TEXT, Folk TEXT,Native TEXT, School TEXT, Speciality TEXT, Address TEXT, Kultur TEXT, HandSet TEXT, tel TEXT, email TEXT,Worktype TEXT, duty TEXT, workyear INTEGER, temppay INTEGER, pay INTEGER, Jobtime DATE, TempWorktime DATE,Worktime DATE, status INTEGER, branch INTEGER, job TEXT, study TEXT, family TEXT, baktel TEXT, Card TEXT,Award TEXT, Cultivate TEXT, memo TEXT);
CREATE INDEX employee_id ON employee (id);
CREATE INDEX employee_status_branch ON employee (status, branch);
CREATE TRIGGER dictionary_pic_delete AFTER DELETE ON dictionary BEGIN DELETE FROM dictionary_pic WHERE ID = old.ID; END;
CREATE TRIGGER employee_pic_delete AFTER DELETE ON employee BEGIN DELETE FROM employee_pic WHERE id = old.id; END;
CREATE TRIGGER employee_pic_renumber AFTER UPDATE OF id ON employee BEGIN UPDATE employee_pic SET id = new.id WHERE id = old.id; END;
CREATE INDEX isborrow_status_duedate ON isborrow (borrowstatus, duedate);

PRAGMA user_version = 3;
