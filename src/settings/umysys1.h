#pragma once

class QWidget;

// "密码设置": the account administration, for admins only (or while there is no account).
void openAccountAdmin(QWidget* owner);
