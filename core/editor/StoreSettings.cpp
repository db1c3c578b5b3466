/*
 * Builds the store-settings hex text: "03", then each assignable value as Hex8.
 */
#include "editor/StoreSettings.h"

QString StoreSettingsMessage(const EffectParameters& parameters)
{
    QString text = QStringLiteral("03");
    for (int k = FirstAssignableParameter; k < ParameterCount; ++k) text += Hex8(parameters.value(k));
    return text;
}
