// The review state file: records that await a decision or can still be reapplied, across restarts.

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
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

	FDiffSession SessionFromJson(const FJsonObject& Object)
	{
		FDiffSession Session;
		Object.TryGetStringField(TEXT("blueprint"), Session.Blueprint);
		Object.TryGetStringField(TEXT("graph"), Session.Graph);
		Object.TryGetStringField(TEXT("added_nodes_t3d"), Session.AddedNodesT3D);
		Object.TryGetBoolField(TEXT("has_pending_diff"), Session.bHasPendingDiff);
		Object.TryGetBoolField(TEXT("can_reapply"), Session.bCanReapply);
		for (const FString& Text : StringsOf(Object, TEXT("added_node_guids")))
		{
			FGuid Guid;
			if (FGuid::Parse(Text, Guid))
			{
				Session.AddedNodeGuids.Add(Guid);
			}
		}
		Session.AddedNodeNames = StringsOf(Object, TEXT("added_node_names"));
		for (const TSharedPtr<FJsonObject>& Entry : ObjectsOf(Object, TEXT("pin_modifications")))
		{
			Session.PinModifications.Add({StringOf(*Entry, TEXT("node")), StringOf(*Entry, TEXT("pin")), StringOf(*Entry, TEXT("old")), StringOf(*Entry, TEXT("new")),
				PinDefaultFormOf(StringOf(*Entry, TEXT("form")))});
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
		if (Session.AddedNodeGuids.IsEmpty() && Session.ModifiedNodeGuids.IsEmpty())
		{
			Session.bHasPendingDiff = false;
		}
	}
}

/** The review state holds a few records per open conversation. */
static constexpr int64 MaxDiffStateBytes = 64 * 1024 * 1024;

FString FSorvanixModule::GetDiffStatePath()
{
	return FPaths::ProjectSavedDir() / TEXT("Sorvanix") / TEXT("diff_state.json");
}

void FSorvanixModule::SaveDiffStates()
{
	TSharedRef<FJsonObject> Sessions = MakeShared<FJsonObject>();
	for (const TPair<FString, FDiffSession>& Entry : DiffSessions)
	{
		if (Entry.Value.bHasPendingDiff || Entry.Value.bCanReapply)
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

void FSorvanixModule::LoadDiffStates()
{
	FString Text;
	FSafeFileStatus Status;
	if (!SafeFile::LoadFileToString(Text, GetDiffStatePath(), MaxDiffStateBytes, &Status, FPaths::GetPath(GetDiffStatePath())))
	{
		if (Status.Error != ESafeFileError::Missing)
		{
			UE_LOG(LogSorvanix, Warning, TEXT("Could not read the review state file %s: %s"), *GetDiffStatePath(), *Status.Describe());
		}
		return;
	}
	TSharedPtr<FJsonObject> Root;
	const TSharedPtr<FJsonObject>* Sessions = nullptr;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root) || !Root.IsValid() || !Root->TryGetObjectField(TEXT("sessions"), Sessions))
	{
		return;
	}
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Sessions)->Values)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Member.Value.IsValid() || !Member.Value->TryGetObject(Object))
		{
			continue;
		}
		FDiffSession Session = SessionFromJson(**Object);
		RestoreAgainstGraph(Session);
		DiffSessions.Add(Member.Key, MoveTemp(Session));
	}
	UE_LOG(LogSorvanix, Log, TEXT("Loaded diff states for %d sessions"), DiffSessions.Num());
}
