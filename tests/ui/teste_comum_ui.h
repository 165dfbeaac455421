// Peças comuns dos testes de interface.
#pragma once

#include <QPointer>

#include "comum/pasta_temp.h"
