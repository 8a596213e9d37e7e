#include "WexloBar/shell/ReviewPromptManager.h"

ReviewPromptManager::ReviewPromptManager(QObject *parent)
    : QObject(parent)
{
}

void ReviewPromptManager::setShowReviewSheet(bool show)
{
    m_showReviewSheet = show;
    emit showReviewSheetChanged();
}
