/*
 * Answers the read-only widget requests. Each handler parses the JSON body and resolves its
 * "widget" text to a Widget Blueprint through FindRequestedWidgetBlueprint. It then sends either
 * the full tree JSON or a flat summary. Every lookup failure is answered with an error through
 * OnComplete before null comes back, so a handler that gets null only returns. The summary walks
 * the widget tree once for its count, variable widgets and named slots, then adds animations,
 * bindings and graph names read from the Blueprint itself.
 */
#include "Blueprint/WidgetTree.h"
#include "Components/NamedSlot.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"
#include "SorvanixWidgetJson.h"
#include "SorvanixWidgetLookup.h"
#include "WidgetBlueprint.h"

namespace
{
	using SorvanixWidgetJson::GetObjectClassName;

	const TCHAR* const ReadWrongKindHint = TEXT("read_widget only works on Widget Blueprints; use read_blueprint for ordinary Blueprints");

	UWidgetBlueprint* FindForRead(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
	{
		// A missing or unparsable body gives an invalid pointer. It is answered here because the
		// lookup dereferences Body without checking it.
		const TSharedPtr<FJsonObject> Body = FSorvanixModule::ParseRequestBody(Request);
		if (!Body.IsValid())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON"), {});
			return nullptr;
		}
		FString WidgetText;
		// The widget text is only needed by the lookup's signature. Passing false accepts a Widget
		// Blueprint even without a widget tree, which both the overview and the tree JSON handle
		// by leaving tree-based fields empty or null.
		return SorvanixWidgetLookup::FindRequestedWidgetBlueprint(Body, OnComplete, ReadWrongKindHint, false, WidgetText);
	}

	// Appends the names of the non-null graphs in their stored order, so event graphs and function
	// graphs can share one output list.
	void AppendGraphNames(const TArray<TObjectPtr<UEdGraph>>& Graphs, TArray<TSharedPtr<FJsonValue>>& Out)
	{
		for (const UEdGraph* Graph : Graphs)
		{
			if (Graph)
			{
				Out.Add(MakeShared<FJsonValueString>(Graph->GetName()));
			}
		}
	}

	// Builds one entry per editor binding, in the Blueprint's order. "kind" is "Function" only for
	// EBindingKind::Function; any other kind reads "Property".
	TArray<TSharedPtr<FJsonValue>> BindingsToJson(const UWidgetBlueprint* Blueprint)
	{
		TArray<TSharedPtr<FJsonValue>> Bindings;
		for (const FDelegateEditorBinding& Binding : Blueprint->Bindings)
		{
			TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("widget"), Binding.ObjectName);
			Entry->SetStringField(TEXT("property"), Binding.PropertyName.ToString());
			Entry->SetStringField(TEXT("function"), Binding.FunctionName.ToString());
			Entry->SetStringField(TEXT("kind"), Binding.Kind == EBindingKind::Function ? TEXT("Function") : TEXT("Property"));
			Bindings.Add(MakeShared<FJsonValueObject>(Entry));
		}
		return Bindings;
	}

	TSharedPtr<FJsonObject> BuildOverview(const UWidgetBlueprint* Blueprint)
	{
		TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetStringField(TEXT("widget"), Blueprint->GetPathName());
		Out->SetStringField(TEXT("parent_class"), Blueprint->ParentClass ? Blueprint->ParentClass->GetName() : FString());
		const UWidgetTree* Tree = Blueprint->WidgetTree;
		// "root_class" is empty when there is no tree or no root widget, because
		// GetObjectClassName returns an empty string for null.
		Out->SetStringField(TEXT("root_class"), Tree ? GetObjectClassName(Tree->RootWidget) : FString());
		int32 Count = 0;
		TArray<TSharedPtr<FJsonValue>> Variables;
		TArray<TSharedPtr<FJsonValue>> NamedSlots;
		if (Tree)
		{
			// A single walk feeds three outputs. Count grows once for each widget the walk visits.
			Tree->ForEachWidget([&](UWidget* Widget)
			{
				++Count;
				// Only widgets with bIsVariable appear under "variables". A variable widget that
				// is also a UNamedSlot appears in both lists.
				if (Widget->bIsVariable)
				{
					TSharedPtr<FJsonObject> Variable = MakeShared<FJsonObject>();
					Variable->SetStringField(TEXT("name"), Widget->GetName());
					Variable->SetStringField(TEXT("class"), GetObjectClassName(Widget));
					Variables.Add(MakeShared<FJsonValueObject>(Variable));
				}
				if (Widget->IsA<UNamedSlot>())
				{
					NamedSlots.Add(MakeShared<FJsonValueString>(Widget->GetName()));
				}
			});
		}
		Out->SetNumberField(TEXT("widget_count"), Count);
		Out->SetArrayField(TEXT("variables"), Variables);
		Out->SetArrayField(TEXT("named_slots"), NamedSlots);
		TArray<TSharedPtr<FJsonValue>> Animations;
		for (const UWidgetAnimation* Animation : Blueprint->Animations)
		{
			if (Animation)
			{
				Animations.Add(MakeShared<FJsonValueString>(Animation->GetName()));
			}
		}
		Out->SetArrayField(TEXT("animations"), Animations);
		Out->SetArrayField(TEXT("bindings"), BindingsToJson(Blueprint));
		TArray<TSharedPtr<FJsonValue>> Graphs;
		// Event graph pages come first, then function graphs. No other graph lists are read.
		AppendGraphNames(Blueprint->UbergraphPages, Graphs);
		AppendGraphNames(Blueprint->FunctionGraphs, Graphs);
		Out->SetArrayField(TEXT("graphs"), Graphs);
		return Out;
	}
}

namespace SorvanixWidgetLookup
{
	UWidgetBlueprint* FindRequestedWidgetBlueprint(const TSharedPtr<FJsonObject>& Body, const FHttpResultCallback& OnComplete,
		const TCHAR* WrongKindHint, bool bRequireWidgetTree, FString& OutWidgetText)
	{
		// Fails both when the field is absent or not a string and when it is an empty string.
		// OutWidgetText keeps whatever was read, so callers can quote it.
		if (!Body->TryGetStringField(TEXT("widget"), OutWidgetText) || OutWidgetText.IsEmpty())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'widget' field is required and must be a non-empty string"), {});
			return nullptr;
		}
		UWidgetBlueprint* Found = SorvanixUtils::FindWidgetBlueprint(OutWidgetText);
		// With bRequireWidgetTree false, any Widget Blueprint found is returned. With it true, one
		// whose WidgetTree is null falls through to the error replies below.
		if (Found && (!bRequireWidgetTree || Found->WidgetTree))
		{
			return Found;
		}
		// Telling an ordinary Blueprint apart from no asset at all lets the reply carry
		// WrongKindHint. Both cases answer 404 with the same code and differ only in message and
		// suggestion.
		if (SorvanixUtils::FindBlueprint(OutWidgetText))
		{
			FSorvanixModule::SendError(OnComplete, 404, TEXT("WIDGET_BLUEPRINT_NOT_FOUND"),
				FString::Printf(TEXT("'%s' is a Blueprint but not a Widget Blueprint (UMG)"), *OutWidgetText), {WrongKindHint});
			return nullptr;
		}
		FSorvanixModule::SendError(OnComplete, 404, TEXT("WIDGET_BLUEPRINT_NOT_FOUND"), FString::Printf(TEXT("Widget Blueprint not found: %s"), *OutWidgetText),
			{TEXT("Use search_assets with class_filter='WidgetBlueprint' to find the correct path")});
		return nullptr;
	}
}

// Always returns true, so the request counts as handled whether a success or an error was sent.
bool FSorvanixModule::HandleDescribeWidget(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	if (UWidgetBlueprint* Blueprint = FindForRead(Request, OnComplete))
	{
		SendSuccess(OnComplete, SorvanixWidgetJson::BuildWidgetTreeJson(Blueprint));
	}
	return true;
}

bool FSorvanixModule::HandleWidgetOverview(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	if (UWidgetBlueprint* Blueprint = FindForRead(Request, OnComplete))
	{
		SendSuccess(OnComplete, BuildOverview(Blueprint));
	}
	return true;
}
