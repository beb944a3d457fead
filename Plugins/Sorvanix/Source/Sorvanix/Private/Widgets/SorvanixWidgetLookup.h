#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"

class FJsonObject;
class UWidgetBlueprint;

/** The head the widget tools share: the request's "widget" text and its Widget Blueprint. */
namespace SorvanixWidgetLookup
{
	/**
	 * The Widget Blueprint the body's "widget" names, or null after answering the failure:
	 * MISSING_FIELD for a missing or empty text, WIDGET_BLUEPRINT_NOT_FOUND (404) for an ordinary
	 * Blueprint (with WrongKindHint as its suggestion) or for nothing at all. With
	 * bRequireWidgetTree a Widget Blueprint without a tree counts as not found.
	 */
	UWidgetBlueprint* FindRequestedWidgetBlueprint(const TSharedPtr<FJsonObject>& Body, const FHttpResultCallback& OnComplete,
		const TCHAR* WrongKindHint, bool bRequireWidgetTree, FString& OutWidgetText);
}
