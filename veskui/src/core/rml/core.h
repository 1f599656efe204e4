// The whole UI document engine.
#pragma once

#include "rml/context.h"
#include "rml/controls.h"
#include "rml/element.h"
#include "rml/style_sheet.h"
#include "rml/types.h"
