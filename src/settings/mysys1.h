#pragma once

class QWidget;

// "用户权限": the operator's own account.
void openOwnAccount(QWidget* owner);
