// The review state file: records that await a decision or can still be reapplied, across restarts.

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Review/SorvanixReviewGraph.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixProjectFile.h"

namespace
{
	TSharedRef<FJsonObject> PinChangeToJson(const FPinModification& Change)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("node"), Change.Node);
		Object->SetStringField(TEXT("pin"), Change.Pin);
		Object->SetStringField(TEXT("old"), Change.Old);
		Object->SetStringField(TEXT("new"), Change.New);
		if (Change.Form != EPinDefaultForm::Value)
		{
			Object->SetStringField(TEXT("form"), Change.Form == EPinDefaultForm::Object ? TEXT("object") : TEXT("text"));
		}
		return Object;
	}

	/** A saved change names its form only when it is not the plain value. */
	EPinDefaultForm PinDefaultFormOf(const FString& Text)
	{
		if (Text.Equals(TEXT("object"), ESearchCase::CaseSensitive))
		{
			return EPinDefaultForm::Object;
		}
		return Text.Equals(TEXT("text"), ESearchCase::CaseSensitive) ? EPinDefaultForm::Text : EPinDefaultForm::Value;
	}

	TSharedRef<FJsonObject> LinkChangeToJson(const FLinkModification& Change)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("from_node"), Change.FromNode);
		Object->SetStringField(TEXT("from_pin"), Change.FromPin);
		Object->SetStringField(TEXT("to_node"), Change.ToNode);
		Object->SetStringField(TEXT("to_pin"), Change.ToPin);
		Object->SetStringField(TEXT("change"), Change.bAdded ? TEXT("added") : TEXT("removed"));
		return Object;
	}

	template <typename ItemType>
	TArray<TSharedPtr<FJsonValue>> ToJsonObjects(const TArray<ItemType>& Items, TSharedRef<FJsonObject> (*Convert)(const ItemType&))
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const ItemType& Item : Items)
		{
			Values.Add(MakeShared<FJsonValueObject>(Convert(Item)));
		}
		return Values;
	}

	TArray<TSharedPtr<FJsonValue>> GuidsToJson(const TArray<FGuid>& Guids)
	{
		TArray<FString> Texts;
		for (const FGuid& Guid : Guids)
		{
			Texts.Add(Guid.ToString(EGuidFormats::Digits));
		}
		return FSorvanixModule::ToJsonStrings(Texts);
	}

	TSharedRef<FJsonObject> SessionToJson(const FDiffSession& Session)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("blueprint"), Session.Blueprint);
		Object->SetStringField(TEXT("graph"), Session.Graph);
		Object->SetBoolField(TEXT("has_pending_diff"), Session.bHasPendingDiff);
		Object->SetBoolField(TEXT("can_reapply"), Session.bCanReapply);
		if (!Session.AddedNodesT3D.IsEmpty())
		{
			Object->SetStringField(TEXT("added_nodes_t3d"), Session.AddedNodesT3D);
		}
		TArray<FString> Guids;
		for (const FGuid& Guid : Session.AddedNodeGuids)
		{
			Guids.Add(Guid.ToString(EGuidFormats::Digits));
		}
		Object->SetArrayField(TEXT("added_node_guids"), FSorvanixModule::ToJsonStrings(Guids));
		Object->SetArrayField(TEXT("added_node_names"), FSorvanixModule::ToJsonStrings(Session.AddedNodeNames));
		if (Session.PinModifications.Num() > 0)
		{
			Object->SetArrayField(TEXT("pin_modifications"), ToJsonObjects(Session.PinModifications, &PinChangeToJson));
		}
		if (Session.LinkModifications.Num() > 0)
		{
			Object->SetArrayField(TEXT("link_modifications"), ToJsonObjects(Session.LinkModifications, &LinkChangeToJson));
		}
		if (Session.DeletedNodeNames.Num() > 0)
		{
			Object->SetArrayField(TEXT("deleted_node_names"), FSorvanixModule::ToJsonStrings(Session.DeletedNodeNames));
			Object->SetArrayField(TEXT("deleted_node_guids"), GuidsToJson(Session.DeletedNodeGuids));
			TArray<TSharedPtr<FJsonValue>> Indices;
			for (const int32 Index : Session.DeletedNodeIndices)
			{
				Indices.Add(MakeShared<FJsonValueNumber>(Index));
			}
			Object->SetArrayField(TEXT("deleted_node_indices"), Indices);
			Object->SetStringField(TEXT("deleted_nodes_t3d"), Session.DeletedNodesT3D);
		}
		if (Session.StepBefore.IsValid())
		{
			TSharedRef<FJsonObject> Step = MakeShared<FJsonObject>();
			Step->SetObjectField(TEXT("before"), SessionToJson(*Session.StepBefore));
			Step->SetArrayField(TEXT("present"), GuidsToJson(Session.StepPresent));
			Step->SetArrayField(TEXT("absent"), GuidsToJson(Session.StepAbsent));
			Step->SetArrayField(TEXT("pins"), ToJsonObjects(Session.StepPins, &PinChangeToJson));
			Object->SetObjectField(TEXT("step"), Step);
		}
		return Object;
	}

	/** The objects of an array member; entries of other kinds are skipped. */
	TArray<TSharedPtr<FJsonObject>> ObjectsOf(const FJsonObject& Object, const TCHAR* Key)
	{
		TArray<TSharedPtr<FJsonObject>> Objects;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Object.TryGetArrayField(Key, Values))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values)
			{
				const TSharedPtr<FJsonObject>* Entry = nullptr;
				if (Value.IsValid() && Value->TryGetObject(Entry))
				{
					Objects.Add(*Entry);
				}
			}
		}
		return Objects;
	}

	TArray<FString> StringsOf(const FJsonObject& Object, const TCHAR* Key)
	{
		TArray<FString> Texts;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Object.TryGetArrayField(Key, Values))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values)
			{
				FString Text;
				if (Value.IsValid() && Value->TryGetString(Text))
				{
					Texts.Add(Text);
				}
			}
		}
		return Texts;
	}

	FString StringOf(const FJsonObject& Object, const TCHAR* Key)
	{
		FString Text;
		Object.TryGetStringField(Key, Text);
		return Text;
	}

	TArray<FGuid> GuidsOf(const FJsonObject& Object, const TCHAR* Key)
	{
		TArray<FGuid> Guids;
		for (const FString& Text : StringsOf(Object, Key))
		{
			FGuid Guid;
			if (FGuid::Parse(Text, Guid))
			{
				Guids.Add(Guid);
			}
		}
		return Guids;
	}

	TArray<FPinModification> PinChangesOf(const FJsonObject& Object, const TCHAR* Key)
	{
		TArray<FPinModification> Changes;
		for (const TSharedPtr<FJsonObject>& Entry : ObjectsOf(Object, Key))
		{
			Changes.Add({StringOf(*Entry, TEXT("node")), StringOf(*Entry, TEXT("pin")), StringOf(*Entry, TEXT("old")), StringOf(*Entry, TEXT("new")),
				PinDefaultFormOf(StringOf(*Entry, TEXT("form")))});
		}
		return Changes;
	}

	/** The deleted nodes of a record, kept only whole: names, GUIDs and places one for one. */
	void ReadDeletedNodes(const FJsonObject& Object, FDiffSession& Session)
	{
		Session.DeletedNodeNames = StringsOf(Object, TEXT("deleted_node_names"));
		Session.DeletedNodeGuids = GuidsOf(Object, TEXT("deleted_node_guids"));
		const TArray<TSharedPtr<FJsonValue>>* Indices = nullptr;
		if (Object.TryGetArrayField(TEXT("deleted_node_indices"), Indices))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Indices)
			{
				double Number = 0;
				Session.DeletedNodeIndices.Add(Value.IsValid() && Value->TryGetNumber(Number) ? int32(Number) : 0);
			}
		}
		Object.TryGetStringField(TEXT("deleted_nodes_t3d"), Session.DeletedNodesT3D);
		if (Session.DeletedNodeGuids.Num() != Session.DeletedNodeNames.Num() || Session.DeletedNodeIndices.Num() != Session.DeletedNodeNames.Num())
		{
			Session.DeletedNodeGuids.SetNum(Session.DeletedNodeNames.Num());
			Session.DeletedNodeIndices.SetNumZeroed(Session.DeletedNodeNames.Num());
		}
	}

	FDiffSession SessionFromJson(const FJsonObject& Object)
	{
		FDiffSession Session;
		Object.TryGetStringField(TEXT("blueprint"), Session.Blueprint);
		Object.TryGetStringField(TEXT("graph"), Session.Graph);
		Object.TryGetStringField(TEXT("added_nodes_t3d"), Session.AddedNodesT3D);
		Object.TryGetBoolField(TEXT("has_pending_diff"), Session.bHasPendingDiff);
		Object.TryGetBoolField(TEXT("can_reapply"), Session.bCanReapply);
		Session.AddedNodeGuids = GuidsOf(Object, TEXT("added_node_guids"));
		Session.AddedNodeNames = StringsOf(Object, TEXT("added_node_names"));
		Session.PinModifications = PinChangesOf(Object, TEXT("pin_modifications"));
		ReadDeletedNodes(Object, Session);
		const TSharedPtr<FJsonObject>* Step = nullptr;
		const TSharedPtr<FJsonObject>* Before = nullptr;
		if (Object.TryGetObjectField(TEXT("step"), Step) && (*Step)->TryGetObjectField(TEXT("before"), Before))
		{
			Session.StepBefore = MakeShared<FDiffSession>(SessionFromJson(**Before));
			Session.StepPresent = GuidsOf(**Step, TEXT("present"));
			Session.StepAbsent = GuidsOf(**Step, TEXT("absent"));
			Session.StepPins = PinChangesOf(**Step, TEXT("pins"));
		}
		for (const TSharedPtr<FJsonObject>& Entry : ObjectsOf(Object, TEXT("link_modifications")))
		{
			FLinkModification& Change = Session.LinkModifications.AddDefaulted_GetRef();
			Change.FromNode = StringOf(*Entry, TEXT("from_node"));
			Change.FromPin = StringOf(*Entry, TEXT("from_pin"));
			Change.ToNode = StringOf(*Entry, TEXT("to_node"));
			Change.ToPin = StringOf(*Entry, TEXT("to_pin"));
			Change.bAdded = StringOf(*Entry, TEXT("change")).Equals(TEXT("added"), ESearchCase::IgnoreCase);
		}
		return Session;
	}

	/**
	 * A pending record keeps the added GUIDs still in its graph and finds again, by name, the nodes
	 * whose defaults or links the run changed (their GUIDs are not saved): a review of changed
	 * defaults or links only is still there to reject after a restart. With nothing left to decide it
	 * is no longer pending.
	 */
	void RestoreAgainstGraph(FDiffSession& Session)
	{
		UBlueprint* Blueprint = nullptr;
		const UEdGraph* Graph = Session.bHasPendingDiff ? SorvanixReviewGraph::FindGraph(Session.Blueprint, Session.Graph, Blueprint) : nullptr;
		if (Graph == nullptr)
		{
			return;
		}
		TSet<FString> ChangedNodes;
		for (const FPinModification& Change : Session.PinModifications)
		{
			ChangedNodes.Add(Change.Node);
		}
		for (const FLinkModification& Change : Session.LinkModifications)
		{
			ChangedNodes.Add(Change.FromNode);
			ChangedNodes.Add(Change.ToNode);
		}
		TSet<FGuid> InGraph;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			if (Node)
			{
				InGraph.Add(Node->NodeGuid);
				if (ChangedNodes.Contains(Node->GetName()))
				{
					Session.ModifiedNodeGuids.AddUnique(Node->NodeGuid);
				}
			}
		}
		Session.AddedNodeGuids.RemoveAll([&InGraph](const FGuid& Guid) { return !InGraph.Contains(Guid); });
		const bool bDeletionsStand = Session.DeletedNodeGuids.ContainsByPredicate([&InGraph](const FGuid& Guid) { return !InGraph.Contains(Guid); });
		if (Session.AddedNodeGuids.IsEmpty() && Session.ModifiedNodeGuids.IsEmpty() && !bDeletionsStand)
		{
			Session.bHasPendingDiff = false;
		}
	}

	/** Whether the graph is as a decision leaves it: the nodes it brought in there, those it took out gone, the changed pins at their values. */
	bool GraphAgreesWithStep(const UEdGraph& Graph, const FDiffSession& Session)
	{
		TSet<FGuid> InGraph;
		for (const UEdGraphNode* Node : Graph.Nodes)
		{
			if (Node)
			{
				InGraph.Add(Node->NodeGuid);
			}
		}
		for (const FGuid& Guid : Session.StepPresent)
		{
			if (!InGraph.Contains(Guid))
			{
				return false;
			}
		}
		for (const FGuid& Guid : Session.StepAbsent)
		{
			if (InGraph.Contains(Guid))
			{
				return false;
			}
		}
		for (const FPinModification& Value : Session.StepPins)
		{
			const UEdGraphPin* Pin = SorvanixReviewGraph::FindPin(Graph, Value.Node, Value.Pin);
			if (Pin && !SorvanixReviewGraph::ReadPinDefault(*Pin, Value.Form).Equals(Value.New, ESearchCase::CaseSensitive))
			{
				return false;
			}
		}
		return true;
	}

	/**
	 * A record written in the middle of a reject or reapply (the editor stopped around the save): the
	 * decision's record when the saved Blueprint shows the decision, else the record before it.
	 * True when the record was settled so.
	 */
	bool SettleInterruptedStep(FDiffSession& Session)
	{
		if (!Session.StepBefore.IsValid())
		{
			return false;
		}
		UBlueprint* Blueprint = nullptr;
		const UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Session.Blueprint, Session.Graph, Blueprint);
		const bool bSaved = Graph && GraphAgreesWithStep(*Graph, Session);
		UE_LOG(LogSorvanix, Log, TEXT("Review state of %s was written during a decision; the saved Blueprint shows it %s"), *Session.Blueprint, bSaved ? TEXT("made") : TEXT("not made"));
		if (!bSaved)
		{
			const TSharedPtr<FDiffSession> Before = Session.StepBefore;
			Session = *Before;
		}
		Session.StepBefore.Reset();
		Session.StepPresent.Reset();
		Session.StepAbsent.Reset();
		Session.StepPins.Reset();
		return true;
	}
}

TFunction<bool(const TCHAR* Step)> FSorvanixModule::ReviewStopHook;

FString FSorvanixModule::GetDiffStatePath()
{
	return FPaths::ProjectSavedDir() / TEXT("Sorvanix") / TEXT("diff_state.json");
}

void FSorvanixModule::SaveDiffStates()
{
	TSharedRef<FJsonObject> Sessions = MakeShared<FJsonObject>();
	for (const TPair<FString, FDiffSession>& Entry : DiffSessions)
	{
		if (Entry.Value.bHasPendingDiff || Entry.Value.bCanReapply || Entry.Value.StepBefore.IsValid())
		{
			Sessions->SetObjectField(Entry.Key, SessionToJson(Entry.Value));
		}
	}
	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	Root->SetObjectField(TEXT("sessions"), Sessions);
	FString Text;
	FJsonSerializer::Serialize(Root, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));

	const FString Path = GetDiffStatePath();
	FString Reason;
	if (!SorvanixProjectFile::SaveText(Path, Text, &Reason))
	{
		UE_LOG(LogSorvanix, Warning, TEXT("Could not write the review state file %s: %s"), *Path, *Reason);
	}
}

namespace
{
	/** Moves a review state file too large to load aside, so that the next save does not replace it; where it went, or empty. */
	FString KeepTooLargeDiffState(const FString& Path)
	{
		const FString Aside = Path + TEXT(".too-large-") + FDateTime::UtcNow().ToString(TEXT("%Y%m%d-%H%M%S"));
		return IFileManager::Get().Move(*Aside, *Path, false) ? Aside : FString();
	}
}

void FSorvanixModule::LoadDiffStates()
{
	FString Text;
	FSafeFileStatus Status;
	const FString Path = GetDiffStatePath();
	if (!SorvanixProjectFile::LoadOwnText(Path, MaxDiffStateBytes, Text, &Status))
	{
		if (Status.Error == ESafeFileError::TooLarge)
		{
			const FString Aside = KeepTooLargeDiffState(Path);
			UE_LOG(LogSorvanix, Warning, TEXT("The review state file %s was not loaded: %s. %s"), *Path, *Status.Describe(),
				Aside.IsEmpty() ? TEXT("It could not be moved aside and may be replaced by the next review.") : *FString::Printf(TEXT("It is kept as %s."), *Aside));
		}
		else if (Status.Error != ESafeFileError::Missing)
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Could not read the review state file %s: %s"), *Path, *Status.Describe());
		}
		return;
	}
	TSharedPtr<FJsonObject> Root;
	const TSharedPtr<FJsonObject>* Sessions = nullptr;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root) || !Root.IsValid() || !Root->TryGetObjectField(TEXT("sessions"), Sessions))
	{
		return;
	}
	bool bSettled = false;
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Sessions)->Values)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Member.Value.IsValid() || !Member.Value->TryGetObject(Object))
		{
			continue;
		}
		FDiffSession Session = SessionFromJson(**Object);
		bSettled |= SettleInterruptedStep(Session);
		RestoreAgainstGraph(Session);
		DiffSessions.Add(Member.Key, MoveTemp(Session));
	}
	UE_LOG(LogSorvanix, Log, TEXT("Loaded diff states for %d sessions"), DiffSessions.Num());
	if (bSettled)
	{
		SaveDiffStates();
	}
}
