/*
 * Converts the lock name and folder to file-system encoding for the shared lock.
 */
#include "system/SingleInstance.h"

#include <QFile>

SingleInstance::SingleInstance(const QString& name, const QString& folder)
    : lock_(QFile::encodeName(name).toStdString(), QFile::encodeName(folder).toStdString()) {}
