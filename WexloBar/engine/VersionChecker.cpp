#include "WexloBar/engine/VersionChecker.h"

VersionChecker::VersionChecker(QObject *parent) : QObject(parent) {}

QCoro::Task<UpdateState> VersionChecker::check()
{
    co_return UpdateState::upToDate();
}
