/*
 * Shared helpers for the graph-writing tools: a scope check that answers 403 itself, a save that
 * writes into the reply only when a due save failed, a layout call that records every node for
 * undo before anything moves, and a transaction wrapper whose Cancel also puts back a clean dirty
 * flag.
 */
#include "SorvanixEditTarget.h"

#include "Dom/JsonObject.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Engine/Blueprint.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Misc/PackageName.h"
#include "SorvanixAutoSave.h"
#include "SorvanixLayout.h"
#include "SorvanixModule.h"
#include "SorvanixValidation.h"
#include "UObject/Package.h"

bool SorvanixEditTarget::CheckEditable(const UBlueprint* Blueprint, const FHttpResultCallback& OnComplete)
{
	const FString PackageName = Blueprint->GetOutermost()->GetName();
	// Both tests must pass. The prefix test ignores case, so "/game/Foo" gets through here as long
	// as IsGamePath also accepts it.
	if (FSorvanixValidation::IsGamePath(PackageName) && PackageName.StartsWith(TEXT("/Game/"), ESearchCase::IgnoreCase))
	{
		return true;
	}
	FSorvanixModule::SendError(OnComplete, 403, TEXT("OUT_OF_SCOPE"), FString::Printf(TEXT("Only /Game/ assets can be edited (got '%s')"), *PackageName),
		{TEXT("Engine, plugin, and script content is read-only via this tool")});
	return false;
}

void SorvanixEditTarget::SaveAndReport(UBlueprint* Blueprint, FJsonObject& Data)
{
	UPackage* Package = Blueprint->GetOutermost();
	// This is read before AutoSave runs, so it describes the package as the save found it. A clean
	// package, or switched-off auto-save, never reports a failure.
	const bool bSaveDue = Package && Package->IsDirty() && !SorvanixAutoSave::IsSwitchedOff();
	// AutoSave is called in every case. Data is only changed when AutoSave returns false while a
	// save was due.
	if (AutoSave(Blueprint) || !bSaveDue)
	{
		return;
	}
	const FString Filename = FPackageName::LongPackageNameToFilename(Package->GetName(), FPackageName::GetAssetPackageExtension());
	Data.SetBoolField(TEXT("saved"), false);
	Data.SetStringField(TEXT("save_error"), FString::Printf(TEXT("Could not write %s (read-only or locked by source control?); the change is kept in memory, unsaved"), *Filename));
}

void SorvanixEditTarget::LayOutNodes(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes)
{
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		if (Node)
		{
			Node->Modify();
		}
	}
	FSorvanixLayout::FormatNodes(Graph, Nodes, false, false);
}

FString SorvanixEditTarget::SeverityName(int32 Severity)
{
	switch (Severity)
	{
	case EMessageSeverity::CriticalError:
	case EMessageSeverity::Error:
		return TEXT("error");
	case EMessageSeverity::Warning:
		return TEXT("warning");
	case EMessageSeverity::Info:
		return TEXT("info");
	default:
		return TEXT("note");
	}
}

SorvanixEditTarget::FEditTransaction::FEditTransaction(const FText& Title, UBlueprint* Blueprint)
	: Transaction(Title)
	, Package(Blueprint ? Blueprint->GetOutermost() : nullptr)
	, bPackageWasDirty(Package && Package->IsDirty())
{
}

void SorvanixEditTarget::FEditTransaction::Cancel()
{
	Transaction.Cancel();
	// Only a package that was clean at construction is set clean again; a package that was already
	// dirty keeps its flag.
	if (Package && !bPackageWasDirty)
	{
		Package->SetDirtyFlag(false);
	}
}
