#pragma once

#include <QString>

// A small company's register to try the program on, as the user guide's examples use it: 2 classes with
// 5 subclasses and 60 assets (with pictures), 3 departments, 15 employees, loans out and returned (one
// overdue), requisitions, a transfer, a closed stocktake and three booked months of depreciation.
namespace Demo {
constexpr int Assets = 60;
constexpr int Departments = 3;
constexpr int Employees = 15;
constexpr int LoansOut = 5;
constexpr int LoansOverdue = 1;
constexpr int MonthsBooked = 3;

// Writes the demo into a new file at path, keyed with the template's password; an existing file is refused
// (FileError) and left alone, and nothing is left behind when the writing fails.
void writeDemoDatabase(const QString& path);
} // namespace Demo
