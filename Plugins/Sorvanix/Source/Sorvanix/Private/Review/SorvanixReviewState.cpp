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
#include "Review/SorvanixReviewStateShape.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixProjectFile.h"

namespace
{
	using SorvanixReviewGraph::PartsOf;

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

	TSharedRef<FJsonObject> PropertyChangeToJson(const FPropertyModification& Change)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("node"), Change.Node);
		Object->SetStringField(TEXT("title"), Change.Title);
		Object->SetStringField(TEXT("key"), Change.Key);
		Object->SetStringField(TEXT("old"), Change.Old);
		Object->SetStringField(TEXT("new"), Change.New);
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

	/** A link's two ends by node and pin name. */
	TSharedRef<FJsonObject> LinkEndsToJson(const FLinkSnapshot& Link)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("from_node"), Link.FromNode);
		Object->SetStringField(TEXT("from_pin"), Link.FromPin);
		Object->SetStringField(TEXT("to_node"), Link.ToNode);
		Object->SetStringField(TEXT("to_pin"), Link.ToPin);
		return Object;
	}

	TSharedRef<FJsonObject> LinkChangeToJson(const FLinkModification& Change)
	{
		TSharedRef<FJsonObject> Object = LinkEndsToJson(Change);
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

	/** A link with the GUIDs of its nodes, as a baseline knows it. */
	TSharedRef<FJsonObject> LinkToJson(const FLinkSnapshot& Link)
	{
		TSharedRef<FJsonObject> Object = LinkEndsToJson(Link);
		Object->SetStringField(TEXT("from_guid"), Link.FromGuid.ToString(EGuidFormats::Digits));
		Object->SetStringField(TEXT("to_guid"), Link.ToGuid.ToString(EGuidFormats::Digits));
		return Object;
	}

	TSharedRef<FJsonObject> NodeToJson(const FNodeSnapshot& Node)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("name"), Node.NodeName);
		Object->SetStringField(TEXT("guid"), Node.NodeGuid.ToString(EGuidFormats::Digits));
		TArray<TSharedPtr<FJsonValue>> Pins;
		for (const FPinSnapshot& Pin : Node.Pins)
		{
			TSharedRef<FJsonObject> PinObject = MakeShared<FJsonObject>();
			PinObject->SetStringField(TEXT("pin"), Pin.PinName);
			PinObject->SetStringField(TEXT("value"), Pin.DefaultValue);
			PinObject->SetStringField(TEXT("object"), Pin.DefaultObject);
			PinObject->SetStringField(TEXT("text"), Pin.DefaultText);
			Pins.Add(MakeShared<FJsonValueObject>(PinObject));
		}
		Object->SetArrayField(TEXT("pins"), Pins);
		if (Node.HasExportText())
		{
			Object->SetStringField(TEXT("t3d"), Node.GetExportText());
		}
		return Object;
	}

	TSharedRef<FJsonObject> StringMapToJson(const TMap<FString, FString>& Map)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		for (const TPair<FString, FString>& Entry : Map)
		{
			Object->SetStringField(Entry.Key, Entry.Value);
		}
		return Object;
	}

	/**
	 * One record of a run's baseline journal, a line of condensed JSON: the graph it belongs to (by
	 * its Blueprint), and what it records: the graph's node list, a node as it was before its first
	 * change, that node's links. A record of the graph alone says it was armed.
	 */
	FString MakeJournalLine(const FAdditionalBlueprintDiff& Part, bool bWithNodeList, const FNodeSnapshot* Node, const TArray<FLinkSnapshot>& Links, bool bWithDigests = false)
	{
		TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
		Record->SetStringField(TEXT("part"), Part.Blueprint);
		Record->SetStringField(TEXT("graph"), Part.Graph);
		if (bWithDigests)
		{
			Record->SetObjectField(TEXT("other_graph_digests"), StringMapToJson(Part.OtherGraphDigests));
			Record->SetObjectField(TEXT("member_digests"), StringMapToJson(Part.MemberDigests));
			if (Part.bMembersRecorded)
			{
				Record->SetObjectField(TEXT("member_texts"), StringMapToJson(Part.MemberTexts));
			}
		}
		if (bWithNodeList)
		{
			Record->SetArrayField(TEXT("graph_nodes"), GuidsToJson(Part.GraphNodeGuids));
		}
		if (Node)
		{
			Record->SetObjectField(TEXT("node"), NodeToJson(*Node));
		}
		if (Links.Num() > 0)
		{
			Record->SetArrayField(TEXT("links"), ToJsonObjects(Links, &LinkToJson));
		}
		FString Line;
		FJsonSerializer::Serialize(Record, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Line));
		return Line + TEXT("\n");
	}

	FString CondensedLine(const TSharedRef<FJsonObject>& Record)
	{
		FString Line;
		FJsonSerializer::Serialize(Record, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Line));
		return Line + TEXT("\n");
	}

	TArray<FGuid> SortedGuids(const TSet<FGuid>& Guids)
	{
		TArray<FGuid> Sorted = Guids.Array();
		Sorted.Sort([](const FGuid& A, const FGuid& B) { return A.ToString(EGuidFormats::Digits) < B.ToString(EGuidFormats::Digits); });
		return Sorted;
	}

	/**
	 * A record of which nodes are the runs': those their calls added and deleted (each record adds to
	 * the earlier ones), and the values another source set over the runs' own. Empty when it holds nothing.
	 */
	FString MakeRunNodesLine(const FAdditionalBlueprintDiff& Part, const TSet<FGuid>& Added, const TSet<FGuid>& Deleted, bool bWithValues)
	{
		const bool bValues = bWithValues && (Part.RunValues.Num() > 0 || Part.RunProperties.Num() > 0);
		if (Added.Num() == 0 && Deleted.Num() == 0 && !bValues)
		{
			return FString();
		}
		TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
		Record->SetStringField(TEXT("part"), Part.Blueprint);
		Record->SetStringField(TEXT("graph"), Part.Graph);
		Record->SetArrayField(TEXT("run_added"), GuidsToJson(SortedGuids(Added)));
		Record->SetArrayField(TEXT("run_deleted"), GuidsToJson(SortedGuids(Deleted)));
		if (bValues)
		{
			Record->SetArrayField(TEXT("run_values"), ToJsonObjects(Part.RunValues, &PinChangeToJson));
			Record->SetArrayField(TEXT("run_properties"), ToJsonObjects(Part.RunProperties, &PropertyChangeToJson));
		}
		return CondensedLine(Record);
	}

	/**
	 * A record of another source's change to a graph (by its Blueprint and name): its first one (State
	 * null), or its first to a recorded node, with that node as the runs left it.
	 */
	FString MakeOutsideLine(const FString& Blueprint, const FString& Graph, const FRunStateOfNode* State)
	{
		TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
		Record->SetStringField(TEXT("part"), Blueprint);
		Record->SetStringField(TEXT("graph"), Graph);
		Record->SetBoolField(TEXT("outside"), true);
		if (State)
		{
			Record->SetObjectField(TEXT("outside_node"), NodeToJson(State->Node));
			Record->SetArrayField(TEXT("outside_links"), ToJsonObjects(State->Links, &LinkToJson));
		}
		return CondensedLine(Record);
	}

	/**
	 * A record of a run's call that changes the Blueprint's members: opened, with the members' texts
	 * before its first change to them (a start after a crash compares them with the Blueprint), or ended.
	 */
	FString MakeMemberCallLine(const FAdditionalBlueprintDiff& Part)
	{
		TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
		Record->SetStringField(TEXT("part"), Part.Blueprint);
		Record->SetStringField(TEXT("graph"), Part.Graph);
		if (Part.bMembersCallOpen)
		{
			Record->SetObjectField(TEXT("members_before_call"), StringMapToJson(Part.MembersBeforeCall));
		}
		else
		{
			Record->SetBoolField(TEXT("members_call_end"), true);
		}
		return CondensedLine(Record);
	}

	/** The user's edits since the runs' last call, as records: what a start after a crash folds in as the user's. */
	FString MakeOutsideLines(const FAdditionalBlueprintDiff& Part)
	{
		FString Text;
		if (Part.bChangedOutside)
		{
			Text += MakeOutsideLine(Part.Blueprint, Part.Graph, nullptr);
		}
		for (const TPair<FGuid, FRunStateOfNode>& Entry : Part.EditedOutside)
		{
			Text += MakeOutsideLine(Part.Blueprint, Part.Graph, &Entry.Value);
		}
		return Text;
	}

	TSharedRef<FJsonObject> MemberChangeToJson(const FMemberChange& Change)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("key"), Change.Key);
		Object->SetStringField(TEXT("before"), Change.Before);
		Object->SetStringField(TEXT("after"), Change.After);
		Object->SetNumberField(TEXT("before_index"), Change.BeforeIndex);
		Object->SetNumberField(TEXT("after_index"), Change.AfterIndex);
		if (!Change.AfterDefault.IsEmpty())
		{
			Object->SetStringField(TEXT("after_default"), Change.AfterDefault);
		}
		return Object;
	}

	/**
	 * The change lists of a graph that a decision keeps (what a reapply makes again, the text of the
	 * nodes it brings back, what a reject tells apart from the user's later work), as one object.
	 */
	void ChangeListsToJson(const FAdditionalBlueprintDiff& Part, FJsonObject& Object)
	{
		if (!Part.AddedNodesT3D.IsEmpty())
		{
			Object.SetStringField(TEXT("added_nodes_t3d"), Part.AddedNodesT3D);
		}
		if (Part.PinModifications.Num() > 0)
		{
			Object.SetArrayField(TEXT("pin_modifications"), ToJsonObjects(Part.PinModifications, &PinChangeToJson));
		}
		if (Part.PropertyModifications.Num() > 0)
		{
			Object.SetArrayField(TEXT("property_modifications"), ToJsonObjects(Part.PropertyModifications, &PropertyChangeToJson));
		}
		if (Part.LinkModifications.Num() > 0)
		{
			Object.SetArrayField(TEXT("link_modifications"), ToJsonObjects(Part.LinkModifications, &LinkChangeToJson));
		}
		if (!Part.DeletedNodesT3D.IsEmpty())
		{
			Object.SetStringField(TEXT("deleted_nodes_t3d"), Part.DeletedNodesT3D);
		}
		if (Part.CarriedValues.Num() > 0)
		{
			Object.SetArrayField(TEXT("carried_values"), ToJsonObjects(Part.CarriedValues, &PinChangeToJson));
		}
		if (Part.AddedNodeSnapshots.Num() > 0)
		{
			Object.SetArrayField(TEXT("added_node_defaults"), ToJsonObjects(Part.AddedNodeSnapshots, &NodeToJson));
			Object.SetArrayField(TEXT("added_node_links"), ToJsonObjects(Part.AddedNodeLinks, &LinkToJson));
		}
		if (Part.MemberChanges.Num() > 0)
		{
			Object.SetArrayField(TEXT("member_changes"), ToJsonObjects(Part.MemberChanges, &MemberChangeToJson));
		}
	}

	/** A digest of everything ChangeListsToJson writes, read straight from the lists, and their count of characters. */
	class FChangeListsDigest
	{
	public:
		explicit FChangeListsDigest(const FAdditionalBlueprintDiff& Part)
		{
			Add(Part.AddedNodesT3D);
			Add(Part.PinModifications);
			Add(Part.PropertyModifications);
			Add(Part.LinkModifications);
			Add(Part.DeletedNodesT3D);
			Add(Part.CarriedValues);
			Add(Part.AddedNodeSnapshots);
			Add(Part.AddedNodeLinks);
			Add(Part.MemberChanges);
			Sha.Final();
		}
		FString ToString() const
		{
			FSHAHash Hash;
			Sha.GetHash(Hash.Hash);
			return Hash.ToString().ToLower();
		}
		int64 Chars = 0;

	private:
		FSHA1 Sha;
		void AddBytes(const void* Data, uint64 Bytes) { Sha.Update(static_cast<const uint8*>(Data), Bytes); }
		void Add(int32 Number) { AddBytes(&Number, sizeof(Number)); }
		void Add(const FGuid& Guid) { AddBytes(&Guid, sizeof(Guid)); }
		void Add(const FString& Text)
		{
			// Each text with its length: no two lists give the same stream.
			Add(Text.Len());
			AddBytes(*Text, uint64(Text.Len()) * sizeof(TCHAR));
			Chars += Text.Len();
		}
		void Add(const FPinModification& Change)
		{
			Add(Change.Node); Add(Change.Pin); Add(Change.Old); Add(Change.New); Add(int32(Change.Form));
		}
		void Add(const FPropertyModification& Change)
		{
			Add(Change.Node); Add(Change.Title); Add(Change.Key); Add(Change.Old); Add(Change.New);
		}
		void AddEnds(const FLinkSnapshot& Link)
		{
			Add(Link.FromNode); Add(Link.FromPin); Add(Link.ToNode); Add(Link.ToPin);
		}
		void Add(const FLinkSnapshot& Link)
		{
			AddEnds(Link); Add(Link.FromGuid); Add(Link.ToGuid);
		}
		void Add(const FLinkModification& Change)
		{
			// A changed link is saved by its ends alone.
			AddEnds(Change); Add(int32(Change.bAdded));
		}
		void Add(const FNodeSnapshot& Node)
		{
			Add(Node.NodeName); Add(Node.NodeGuid); Add(Node.GetExportText());
			Add(Node.Pins.Num());
			for (const FPinSnapshot& Pin : Node.Pins)
			{
				Add(Pin.PinName); Add(Pin.DefaultValue); Add(Pin.DefaultObject); Add(Pin.DefaultText);
			}
		}
		void Add(const FMemberChange& Change)
		{
			Add(Change.Key); Add(Change.Before); Add(Change.After); Add(Change.BeforeIndex); Add(Change.AfterIndex);
			if (!Change.AfterDefault.IsEmpty())
			{
				// Behind a mark no length takes, so the lists of earlier versions keep their digests.
				Add(-1);
				Add(Change.AfterDefault);
			}
		}
		template <typename ItemType>
		void Add(const TArray<ItemType>& Items)
		{
			Add(Items.Num());
			for (const ItemType& Item : Items)
			{
				Add(Item);
			}
		}
	};

	const TCHAR* const ChangesFilePrefix = TEXT("diff_state.changes-");
	const TCHAR* const ChangesFileSuffix = TEXT(".json");

	/** The file the graph's change lists go to, named by what they hold; empty for lists short enough (16 Ki characters) to stay in the record. */
	FString ChangesFileNameOf(const FAdditionalBlueprintDiff& Part)
	{
		const FChangeListsDigest Digest(Part);
		return Digest.Chars <= 16 * 1024 ? FString() : ChangesFilePrefix + Digest.ToString() + ChangesFileSuffix;
	}

	/**
	 * Writes the kept change lists of a record's graphs: short ones into the record, a long one (a
	 * review of many nodes) to a file of its own named by its content, written once and named by every
	 * record that holds it (the review, and during a decision the record before it), so that a save
	 * neither serialises nor writes it again. Named gets the files the saved records name.
	 */
	class FChangeListWriter
	{
	public:
		FChangeListWriter(const FString& InFolder, const TSet<FString>& InOnDisk) : Folder(InFolder), OnDisk(InOnDisk) {}

		void Write(const FAdditionalBlueprintDiff& Part, FJsonObject& Object)
		{
			const FString Name = ChangesFileNameOf(Part);
			if (Name.IsEmpty())
			{
				ChangeListsToJson(Part, Object);
				return;
			}
			Object.SetStringField(TEXT("changes_file"), Name);
			bool bNamedAlready = false;
			Named.Add(Name, &bNamedAlready);
			if (bNamedAlready || !Reason.IsEmpty() || (OnDisk.Contains(Name) && FPaths::FileExists(Folder / Name)))
			{
				return;
			}
			// A file of that name holds these lists: it is never written over with others.
			TSharedRef<FJsonObject> Lists = MakeShared<FJsonObject>();
			ChangeListsToJson(Part, *Lists);
			FString Text;
			FJsonSerializer::Serialize(Lists, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
			if (!SorvanixProjectFile::SaveText(Folder / Name, Text, &Reason))
			{
				Reason = FString::Printf(TEXT("%s: %s"), *(Folder / Name), *Reason);
			}
		}

		TSet<FString> Named;
		/** Why a file could not be written; empty while all were. */
		FString Reason;

	private:
		FString Folder;
		const TSet<FString>& OnDisk;
	};

	/** One reviewed graph's fields into Object; its baseline goes to the run's baseline file. */
	void PartToJson(const FAdditionalBlueprintDiff& Part, FJsonObject& Object, FChangeListWriter& Changes)
	{
		Object.SetArrayField(TEXT("added_node_guids"), GuidsToJson(Part.AddedNodeGuids));
		Object.SetArrayField(TEXT("added_node_names"), FSorvanixModule::ToJsonStrings(Part.AddedNodeNames));
		if (Part.ModifiedNodeGuids.Num() > 0)
		{
			// The nodes whose records the run changed, as the banner counts them: a record read back counts them again.
			Object.SetArrayField(TEXT("modified_node_guids"), GuidsToJson(Part.ModifiedNodeGuids));
		}
		if (Part.DeletedNodeNames.Num() > 0)
		{
			Object.SetArrayField(TEXT("deleted_node_names"), FSorvanixModule::ToJsonStrings(Part.DeletedNodeNames));
			Object.SetArrayField(TEXT("deleted_node_guids"), GuidsToJson(Part.DeletedNodeGuids));
			TArray<TSharedPtr<FJsonValue>> Indices;
			for (const int32 Index : Part.DeletedNodeIndices)
			{
				Indices.Add(MakeShared<FJsonValueNumber>(Index));
			}
			Object.SetArrayField(TEXT("deleted_node_indices"), Indices);
		}
		Changes.Write(Part, Object);
	}

	/** Each parked node by its GUID, with the place it was parked at. */
	TArray<TSharedPtr<FJsonValue>> ParkedNodesToJson(const TMap<FGuid, FIntPoint>& Parked)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const TPair<FGuid, FIntPoint>& Entry : Parked)
		{
			TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
			Object->SetStringField(TEXT("guid"), Entry.Key.ToString(EGuidFormats::Digits));
			Object->SetNumberField(TEXT("x"), Entry.Value.X);
			Object->SetNumberField(TEXT("y"), Entry.Value.Y);
			Values.Add(MakeShared<FJsonValueObject>(Object));
		}
		return Values;
	}

	TSharedRef<FJsonObject> StepToJson(const FAdditionalBlueprintDiff& Part)
	{
		TSharedRef<FJsonObject> Step = MakeShared<FJsonObject>();
		Step->SetArrayField(TEXT("present"), GuidsToJson(Part.StepPresent));
		Step->SetArrayField(TEXT("absent"), GuidsToJson(Part.StepAbsent));
		Step->SetArrayField(TEXT("pins"), ToJsonObjects(Part.StepPins, &PinChangeToJson));
		return Step;
	}

	/**
	 * An open run's baselines are journaled, and so are those of a review awaiting the user's decision:
	 * a later run joins it, and the user's edits meanwhile stay the user's, across a restart too.
	 */
	bool KeepsBaselineJournal(const FDiffSession& Session)
	{
		return Session.bRunOpen || (Session.bHasPendingDiff && Session.bHasBaseline);
	}

	TSharedRef<FJsonObject> SessionToJson(const FDiffSession& Session, FChangeListWriter& Changes)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("blueprint"), Session.Blueprint);
		Object->SetStringField(TEXT("graph"), Session.Graph);
		Object->SetBoolField(TEXT("has_pending_diff"), Session.bHasPendingDiff);
		Object->SetBoolField(TEXT("can_reapply"), Session.bCanReapply);
		PartToJson(Session, *Object, Changes);
		if (Session.bRunOpen)
		{
			Object->SetBoolField(TEXT("run_open"), true);
			Object->SetObjectField(TEXT("touched_packages"), StringMapToJson(Session.TouchedPackages));
		}
		if (KeepsBaselineJournal(Session) && !Session.BaselineFile.IsEmpty())
		{
			Object->SetStringField(TEXT("baseline_journal"), Session.BaselineFile);
		}
		if (Session.ArmedAt != 0)
		{
			// Ticks exceed what a JSON number keeps exactly.
			Object->SetStringField(TEXT("armed_at"), FString::Printf(TEXT("%lld"), (long long)Session.ArmedAt));
		}
		if (Session.Uncovered.Num() > 0)
		{
			Object->SetArrayField(TEXT("uncovered"), FSorvanixModule::ToJsonStrings(Session.Uncovered));
		}
		if (Session.ParkedNodes.Num() > 0)
		{
			Object->SetArrayField(TEXT("parked_nodes"), ParkedNodesToJson(Session.ParkedNodes));
		}
		if (Session.TouchedByRun.Num() > 0)
		{
			Object->SetArrayField(TEXT("touched_by_run"), FSorvanixModule::ToJsonStrings(Session.TouchedByRun.Array()));
		}
		if (Session.TouchedOutside.Num() > 0)
		{
			// Records of earlier versions each kept what others touched; the state keeps it for all now.
			Object->SetArrayField(TEXT("touched_outside"), FSorvanixModule::ToJsonStrings(Session.TouchedOutside.Array()));
		}
		if (!Session.Unreviewable.IsEmpty())
		{
			Object->SetStringField(TEXT("unreviewable"), Session.Unreviewable);
		}
		if (!Session.RecordProblem.IsEmpty())
		{
			Object->SetStringField(TEXT("record_problem"), Session.RecordProblem);
		}
		if (Session.AdditionalBlueprints.Num() > 0)
		{
			TSharedRef<FJsonObject> Additional = MakeShared<FJsonObject>();
			for (const TPair<FString, FAdditionalBlueprintDiff>& Entry : Session.AdditionalBlueprints)
			{
				TSharedRef<FJsonObject> Part = MakeShared<FJsonObject>();
				// Keyed by the part: a Blueprint's graphs besides its lead are parts of their own.
				if (!Entry.Key.Equals(Entry.Value.Blueprint, ESearchCase::CaseSensitive))
				{
					Part->SetStringField(TEXT("blueprint"), Entry.Value.Blueprint);
				}
				Part->SetStringField(TEXT("graph"), Entry.Value.Graph);
				PartToJson(Entry.Value, *Part, Changes);
				if (Session.StepBefore.IsValid())
				{
					Part->SetObjectField(TEXT("step"), StepToJson(Entry.Value));
				}
				Additional->SetObjectField(Entry.Key, Part);
			}
			Object->SetObjectField(TEXT("additional_blueprints"), Additional);
		}
		if (Session.StepBefore.IsValid())
		{
			TSharedRef<FJsonObject> Step = StepToJson(Session);
			Step->SetObjectField(TEXT("before"), SessionToJson(*Session.StepBefore, Changes));
			if (!Session.StepDecision.IsEmpty())
			{
				Step->SetStringField(TEXT("decision"), Session.StepDecision);
			}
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

	TArray<FPropertyModification> PropertyChangesOf(const FJsonObject& Object, const TCHAR* Key)
	{
		TArray<FPropertyModification> Changes;
		for (const TSharedPtr<FJsonObject>& Entry : ObjectsOf(Object, Key))
		{
			Changes.Add({StringOf(*Entry, TEXT("node")), StringOf(*Entry, TEXT("title")), StringOf(*Entry, TEXT("key")), StringOf(*Entry, TEXT("old")),
				StringOf(*Entry, TEXT("new"))});
		}
		return Changes;
	}

	FGuid GuidOf(const FJsonObject& Object, const TCHAR* Key)
	{
		FGuid Guid;
		FGuid::Parse(StringOf(Object, Key), Guid);
		return Guid;
	}

	FLinkSnapshot LinkFromJson(const FJsonObject& Object)
	{
		return {StringOf(Object, TEXT("from_node")), StringOf(Object, TEXT("from_pin")), StringOf(Object, TEXT("to_node")), StringOf(Object, TEXT("to_pin")),
			GuidOf(Object, TEXT("from_guid")), GuidOf(Object, TEXT("to_guid"))};
	}

	FNodeSnapshot NodeFromJson(const FJsonObject& Object)
	{
		FNodeSnapshot Node;
		Node.NodeName = StringOf(Object, TEXT("name"));
		Node.NodeGuid = GuidOf(Object, TEXT("guid"));
		Node.SetExportText(StringOf(Object, TEXT("t3d")));
		for (const TSharedPtr<FJsonObject>& Pin : ObjectsOf(Object, TEXT("pins")))
		{
			Node.Pins.Add({StringOf(*Pin, TEXT("pin")), StringOf(*Pin, TEXT("value")), StringOf(*Pin, TEXT("object")), StringOf(*Pin, TEXT("text"))});
		}
		return Node;
	}

	TArray<FNodeSnapshot> NodesOf(const FJsonObject& Object, const TCHAR* Key)
	{
		TArray<FNodeSnapshot> Nodes;
		for (const TSharedPtr<FJsonObject>& Entry : ObjectsOf(Object, Key))
		{
			Nodes.Add(NodeFromJson(*Entry));
		}
		return Nodes;
	}

	TArray<FLinkSnapshot> LinksOf(const FJsonObject& Object, const TCHAR* Key)
	{
		TArray<FLinkSnapshot> Links;
		for (const TSharedPtr<FJsonObject>& Entry : ObjectsOf(Object, Key))
		{
			Links.Add(LinkFromJson(*Entry));
		}
		return Links;
	}

	/** The graph is watched again, so a pending review that a later run extends records that run's first changes. */
	void WatchGraphAgain(FAdditionalBlueprintDiff& Part)
	{
		SorvanixReviewGraph::ReindexBaseline(Part);
		UBlueprint* Blueprint = nullptr;
		Part.WatchedGraph = SorvanixReviewGraph::FindGraph(Part.Blueprint, Part.Graph, Blueprint);
	}

	TMap<FString, FString> StringMapOf(const FJsonObject& Object, const TCHAR* Key)
	{
		TMap<FString, FString> Map;
		const TSharedPtr<FJsonObject>* Members = nullptr;
		if (Object.TryGetObjectField(Key, Members))
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Members)->Values)
			{
				FString Text;
				if (Member.Value.IsValid() && Member.Value->TryGetString(Text))
				{
					Map.Add(Member.Key, Text);
				}
			}
		}
		return Map;
	}

	/** The deleted nodes of a record, kept only whole: names, GUIDs and places one for one. */
	void ReadDeletedNodes(const FJsonObject& Object, FAdditionalBlueprintDiff& Part)
	{
		Part.DeletedNodeNames = StringsOf(Object, TEXT("deleted_node_names"));
		Part.DeletedNodeGuids = GuidsOf(Object, TEXT("deleted_node_guids"));
		const TArray<TSharedPtr<FJsonValue>>* Indices = nullptr;
		if (Object.TryGetArrayField(TEXT("deleted_node_indices"), Indices))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Indices)
			{
				double Number = 0;
				Part.DeletedNodeIndices.Add(Value.IsValid() && Value->TryGetNumber(Number) ? int32(Number) : 0);
			}
		}
		if (Part.DeletedNodeGuids.Num() != Part.DeletedNodeNames.Num() || Part.DeletedNodeIndices.Num() != Part.DeletedNodeNames.Num())
		{
			Part.DeletedNodeGuids.SetNum(Part.DeletedNodeNames.Num());
			Part.DeletedNodeIndices.SetNumZeroed(Part.DeletedNodeNames.Num());
		}
	}

	void ReadStep(const FJsonObject& Step, FAdditionalBlueprintDiff& Part)
	{
		Part.StepPresent = GuidsOf(Step, TEXT("present"));
		Part.StepAbsent = GuidsOf(Step, TEXT("absent"));
		Part.StepPins = PinChangesOf(Step, TEXT("pins"));
	}

	/** A graph's baseline from Object, when it holds one. */
	void ReadBaseline(const FJsonObject& Object, FAdditionalBlueprintDiff& Part)
	{
		const TArray<TSharedPtr<FJsonValue>>* Baseline = nullptr;
		if (!Object.TryGetArrayField(TEXT("baseline"), Baseline))
		{
			return;
		}
		// A whole graph as it was at arming: every node is recorded, and the node list is theirs.
		Part.bHasBaseline = true;
		Part.Baseline = NodesOf(Object, TEXT("baseline"));
		Part.BaselineLinks = LinksOf(Object, TEXT("baseline_links"));
		Part.bGraphRecorded = true;
		Part.GraphNodeGuids.Reset();
		for (const FNodeSnapshot& Node : Part.Baseline)
		{
			Part.GraphNodeGuids.Add(Node.NodeGuid);
		}
		Part.OtherGraphDigests = StringMapOf(Object, TEXT("other_graph_digests"));
		Part.MemberDigests = StringMapOf(Object, TEXT("member_digests"));
		WatchGraphAgain(Part);
	}

	/** The kept change lists of a graph from Object, as ChangeListsToJson wrote them. */
	void ChangeListsFromJson(const FJsonObject& Object, FAdditionalBlueprintDiff& Part)
	{
		Object.TryGetStringField(TEXT("added_nodes_t3d"), Part.AddedNodesT3D);
		Part.PinModifications = PinChangesOf(Object, TEXT("pin_modifications"));
		Part.PropertyModifications = PropertyChangesOf(Object, TEXT("property_modifications"));
		for (const TSharedPtr<FJsonObject>& Entry : ObjectsOf(Object, TEXT("link_modifications")))
		{
			FLinkModification& Change = Part.LinkModifications.AddDefaulted_GetRef();
			static_cast<FLinkSnapshot&>(Change) = LinkFromJson(*Entry);
			Change.bAdded = StringOf(*Entry, TEXT("change")).Equals(TEXT("added"), ESearchCase::IgnoreCase);
		}
		Object.TryGetStringField(TEXT("deleted_nodes_t3d"), Part.DeletedNodesT3D);
		Part.AddedNodeSnapshots = NodesOf(Object, TEXT("added_node_defaults"));
		Part.AddedNodeLinks = LinksOf(Object, TEXT("added_node_links"));
		Part.CarriedValues = PinChangesOf(Object, TEXT("carried_values"));
		for (const TSharedPtr<FJsonObject>& Entry : ObjectsOf(Object, TEXT("member_changes")))
		{
			FMemberChange& Change = Part.MemberChanges.Add_GetRef({StringOf(*Entry, TEXT("key")), StringOf(*Entry, TEXT("before")), StringOf(*Entry, TEXT("after"))});
			Entry->TryGetNumberField(TEXT("before_index"), Change.BeforeIndex);
			Entry->TryGetNumberField(TEXT("after_index"), Change.AfterIndex);
			Entry->TryGetStringField(TEXT("after_default"), Change.AfterDefault);
		}
	}

	/** Only a name of the form FChangeListWriter gives its files is read: never a path elsewhere. */
	bool IsChangesFileName(const FString& Name)
	{
		const int32 Digits = Name.Len() - FCString::Strlen(ChangesFilePrefix) - FCString::Strlen(ChangesFileSuffix);
		if (Digits != 40 || !Name.StartsWith(ChangesFilePrefix, ESearchCase::CaseSensitive) || !Name.EndsWith(ChangesFileSuffix, ESearchCase::CaseSensitive))
		{
			return false;
		}
		for (const TCHAR Char : Name.Mid(FCString::Strlen(ChangesFilePrefix), Digits))
		{
			if (!FChar::IsDigit(Char) && !(Char >= TEXT('a') && Char <= TEXT('f')))
			{
				return false;
			}
		}
		return true;
	}
}

/**
 * Reads the change lists of the graphs of the records being loaded, from each record or from the
 * file it names (each file once). The first file that cannot be read is told by Problem, and
 * bFileAtFault says whether it is there but not what was written; Named gets the files read.
 */
class FReviewChangeListReader
{
public:
	explicit FReviewChangeListReader(const FString& InFolder) : Folder(InFolder) {}

	void Read(const FJsonObject& Object, FAdditionalBlueprintDiff& Part)
	{
		FString Name;
		if (!Object.TryGetStringField(TEXT("changes_file"), Name))
		{
			// Short lists, and every record of earlier versions, are in the record itself.
			ChangeListsFromJson(Object, Part);
			return;
		}
		if (const TSharedPtr<FJsonObject> Lists = Load(Name))
		{
			ChangeListsFromJson(*Lists, Part);
		}
	}

	/** Starts the next record: what was read of the files stays, the problem goes. */
	void ResetProblem()
	{
		Problem.Reset();
		ProblemFile.Reset();
		bFileAtFault = false;
	}

	TSet<FString> Named;
	FString Problem;
	FString ProblemFile;
	bool bFileAtFault = false;

private:
	TSharedPtr<FJsonObject> Load(const FString& Name)
	{
		if (const TSharedPtr<FJsonObject>* Read = Files.Find(Name))
		{
			return *Read;
		}
		const FString Path = Folder / Name;
		FString Text;
		FSafeFileStatus Status;
		TSharedPtr<FJsonObject> Lists;
		if (!IsChangesFileName(Name))
		{
			Fail(Name, FString::Printf(TEXT("the state names %s, which is not a file of changes the module writes"), *Name), false);
		}
		else if (!SorvanixProjectFile::LoadOwnText(Path, FSorvanixModule::MaxDiffRecordBytes, Text, &Status))
		{
			Fail(Name, FString::Printf(TEXT("%s: %s"), *Path, *Status.Describe()), false);
		}
		else if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Lists) || !Lists.IsValid())
		{
			Fail(Name, FString::Printf(TEXT("%s is not a record of changes"), *Path), true);
			Lists.Reset();
		}
			else if (const FString Why = WhyNotWhatItsNameSays(Name, *Lists); !Why.IsEmpty())
			{
				Fail(Name, FString::Printf(TEXT("%s %s"), *Path, *Why), true);
				Lists.Reset();
			}
		else
		{
			Named.Add(Name);
			Files.Add(Name, Lists);
		}
		return Lists;
	}

		/** A file of changes is named by the digest of the lists it was written with: one that holds others is not used. */
		static FString WhyNotWhatItsNameSays(const FString& Name, const FJsonObject& Lists)
		{
			const FString Shape = SorvanixReviewStateShape::WhyNotChangeLists(Lists);
			if (!Shape.IsEmpty())
			{
				return TEXT("is not a record of changes: ") + Shape;
			}
			FAdditionalBlueprintDiff Read;
			ChangeListsFromJson(Lists, Read);
			const FString Digest = Name.Mid(FCString::Strlen(ChangesFilePrefix), Name.Len() - FCString::Strlen(ChangesFilePrefix) - FCString::Strlen(ChangesFileSuffix));
			return FChangeListsDigest(Read).ToString().Equals(Digest, ESearchCase::CaseSensitive) ? FString() : FString(TEXT("does not hold the changes its name was given for"));
		}

	void Fail(const FString& Name, const FString& Why, bool bAtFault)
	{
		if (Problem.IsEmpty())
		{
			Problem = Why;
			ProblemFile = Name;
			bFileAtFault = bAtFault;
		}
	}

	FString Folder;
	TMap<FString, TSharedPtr<FJsonObject>> Files;
};

namespace
{
	/** One reviewed graph's fields from Object (the graph and Blueprint are the caller's to take). */
	void PartFromJson(const FJsonObject& Object, FAdditionalBlueprintDiff& Part, FReviewChangeListReader& Changes)
	{
		Part.AddedNodeGuids = GuidsOf(Object, TEXT("added_node_guids"));
		Part.AddedNodeNames = StringsOf(Object, TEXT("added_node_names"));
		Part.ModifiedNodeGuids = GuidsOf(Object, TEXT("modified_node_guids"));
		ReadDeletedNodes(Object, Part);
		Changes.Read(Object, Part);
		// State files of earlier versions hold the baseline of an open run in the record itself.
		ReadBaseline(Object, Part);
		const TSharedPtr<FJsonObject>* Step = nullptr;
		if (Object.TryGetObjectField(TEXT("step"), Step))
		{
			ReadStep(**Step, Part);
		}
	}

	TMap<FGuid, FIntPoint> ParkedNodesOf(const FJsonObject& Object)
	{
		TMap<FGuid, FIntPoint> Parked;
		for (const TSharedPtr<FJsonObject>& Entry : ObjectsOf(Object, TEXT("parked_nodes")))
		{
			FIntPoint Place;
			FGuid Guid;
			if (FGuid::Parse(StringOf(*Entry, TEXT("guid")), Guid) && Entry->TryGetNumberField(TEXT("x"), Place.X) && Entry->TryGetNumberField(TEXT("y"), Place.Y))
			{
				Parked.Add(Guid, Place);
			}
		}
		return Parked;
	}

	/** A record from Object; Changes tells whether the files of its change lists could all be read. */
	FDiffSession SessionFromJson(const FJsonObject& Object, FReviewChangeListReader& Changes)
	{
		FDiffSession Session;
		Object.TryGetStringField(TEXT("blueprint"), Session.Blueprint);
		Object.TryGetStringField(TEXT("graph"), Session.Graph);
		Object.TryGetBoolField(TEXT("has_pending_diff"), Session.bHasPendingDiff);
		Object.TryGetBoolField(TEXT("can_reapply"), Session.bCanReapply);
		Object.TryGetBoolField(TEXT("run_open"), Session.bRunOpen);
		PartFromJson(Object, Session, Changes);
		Session.ArmedAt = FCString::Atoi64(*StringOf(Object, TEXT("armed_at")));
		Session.TouchedPackages = StringMapOf(Object, TEXT("touched_packages"));
		// Earlier versions name a file of whole baselines, with its size.
		Session.bBaselineJournal = Object.TryGetStringField(TEXT("baseline_journal"), Session.BaselineFile);
		if (!Session.bBaselineJournal)
		{
			Session.BaselineFile = StringOf(Object, TEXT("baseline_file"));
			Session.BaselineBytes = FCString::Atoi64(*StringOf(Object, TEXT("baseline_bytes")));
		}
		Session.Uncovered = StringsOf(Object, TEXT("uncovered"));
		Session.ParkedNodes = ParkedNodesOf(Object);
		Session.TouchedByRun.Append(StringsOf(Object, TEXT("touched_by_run")));
		Session.TouchedOutside.Append(StringsOf(Object, TEXT("touched_outside")));
		Session.Unreviewable = StringOf(Object, TEXT("unreviewable"));
		Session.RecordProblem = StringOf(Object, TEXT("record_problem"));
		const TSharedPtr<FJsonObject>* Additional = nullptr;
		if (Object.TryGetObjectField(TEXT("additional_blueprints"), Additional))
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Additional)->Values)
			{
				const TSharedPtr<FJsonObject>* PartObject = nullptr;
				if (Member.Value.IsValid() && Member.Value->TryGetObject(PartObject))
				{
					FAdditionalBlueprintDiff& Part = Session.AdditionalBlueprints.Add(Member.Key);
					Part.Blueprint = Member.Key;
					(*PartObject)->TryGetStringField(TEXT("blueprint"), Part.Blueprint);
					(*PartObject)->TryGetStringField(TEXT("graph"), Part.Graph);
					PartFromJson(**PartObject, Part, Changes);
				}
			}
		}
		const TSharedPtr<FJsonObject>* Step = nullptr;
		const TSharedPtr<FJsonObject>* Before = nullptr;
		if (Object.TryGetObjectField(TEXT("step"), Step) && (*Step)->TryGetObjectField(TEXT("before"), Before))
		{
			Session.StepBefore = MakeShared<FDiffSession>(SessionFromJson(**Before, Changes));
			Session.StepDecision = StringOf(**Step, TEXT("decision"));
		}
		return Session;
	}

	/**
	 * A pending graph keeps the added GUIDs still in its graph and finds again, by name, the nodes
	 * whose defaults or links the run changed (their GUIDs are not saved): a review of changed
	 * defaults or links only is still there to reject after a restart. True when something is left
	 * to decide (or the graph is not found, so nothing can be told).
	 */
	bool RestoreAgainstGraph(FAdditionalBlueprintDiff& Part)
	{
		UBlueprint* Blueprint = nullptr;
		const UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Part.Blueprint, Part.Graph, Blueprint);
		if (Graph == nullptr)
		{
			return true;
		}
		TSet<FString> ChangedNodes;
		for (const FPinModification& Change : Part.PinModifications)
		{
			ChangedNodes.Add(Change.Node);
		}
		for (const FLinkModification& Change : Part.LinkModifications)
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
					Part.ModifiedNodeGuids.AddUnique(Node->NodeGuid);
				}
			}
		}
		Part.AddedNodeGuids.RemoveAll([&InGraph](const FGuid& Guid) { return !InGraph.Contains(Guid); });
		Part.ModifiedNodeGuids.RemoveAll([&InGraph](const FGuid& Guid) { return !InGraph.Contains(Guid); });
		const bool bDeletionsStand = Part.DeletedNodeGuids.ContainsByPredicate([&InGraph](const FGuid& Guid) { return !InGraph.Contains(Guid); });
		// A member change is decided whatever the graph holds: a reject finds it as the run left it, or the user's.
		return !Part.AddedNodeGuids.IsEmpty() || !Part.ModifiedNodeGuids.IsEmpty() || bDeletionsStand || !Part.MemberChanges.IsEmpty();
	}

	/** A pending record with nothing left to decide in any of its graphs is no longer pending. */
	void RestoreAgainstGraphs(FDiffSession& Session)
	{
		if (!Session.bHasPendingDiff)
		{
			return;
		}
		bool bLeft = false;
		for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			// Every graph is restored, even once one is known to hold something.
			bLeft = RestoreAgainstGraph(*Part) || bLeft;
		}
		Session.bHasPendingDiff = bLeft;
	}

	/**
	 * A record written in the middle of a reject or reapply (the editor stopped around the saves):
	 * the decision's record when every saved graph shows the decision, else the record before it (a
	 * decision made again changes nothing in a graph it already reached). True when the record was
	 * settled so.
	 */
	bool SettleInterruptedStep(FDiffSession& Session)
	{
		if (!Session.StepBefore.IsValid())
		{
			return false;
		}
		bool bSaved = true;
		for (const FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			UBlueprint* Blueprint = nullptr;
			const UEdGraph* Graph = SorvanixReviewGraph::FindGraph(Part->Blueprint, Part->Graph, Blueprint);
			bSaved = bSaved && (Graph ? SorvanixReviewGraph::GraphAgreesWithStep(*Graph, *Part) : Part == &Session ? false : true);
		}
		UE_LOG(LogSorvanix, Log, TEXT("Review state of %s was written during a decision; the saved Blueprint shows it %s"), *Session.Blueprint, bSaved ? TEXT("made") : TEXT("not made"));
		if (!bSaved)
		{
			const TSharedPtr<FDiffSession> Before = Session.StepBefore;
			Session = *Before;
		}
		Session.StepBefore.Reset();
		Session.StepDecision.Reset();
		for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			Part->StepPresent.Reset();
			Part->StepAbsent.Reset();
			Part->StepPins.Reset();
		}
		return true;
	}
}

TFunction<bool(const TCHAR* Step)> FSorvanixModule::ReviewStopHook;

FString FSorvanixModule::GetDiffStatePath()
{
	return FPaths::ProjectSavedDir() / TEXT("Sorvanix") / TEXT("diff_state.json");
}

namespace
{
	const TCHAR* const BaselineFilePrefix = TEXT("diff_state.baseline-");
	const TCHAR* const BaselineFileSuffix = TEXT(".json");
	const TCHAR* const RecordFilePrefix = TEXT("diff_state.record-");

	/** A fresh name for a record's file of that kind: the record's key and the time, so the file the state still names is never overwritten. */
	FString NewReviewFileName(const FString& Folder, const FString& SessionId, const TCHAR* Prefix)
	{
		const uint32 Key = FCrc::StrCrc32(*SessionId.ToLower());
		for (int64 Ticks = FDateTime::UtcNow().GetTicks();; ++Ticks)
		{
			const FString Name = FString::Printf(TEXT("%s%08x-%lld%s"), Prefix, Key, (long long)Ticks, BaselineFileSuffix);
			if (!FPaths::FileExists(Folder / Name))
			{
				return Name;
			}
		}
	}

	/**
	 * Beside a journal: how many of its bytes were written whole, renewed after each record. A journal
	 * shorter than that was cut after it was written (a crash of the disk's, a copy stopped half way),
	 * and its records cannot all be read; one longer holds records written since, the last maybe cut
	 * short by the crash it preceded.
	 */
	FString WrittenBytesFileOf(const FString& JournalPath)
	{
		return JournalPath + TEXT(".written");
	}

	void NoteWrittenBytes(const FString& JournalPath)
	{
		SorvanixProjectFile::SaveText(WrittenBytesFileOf(JournalPath), FString::Printf(TEXT("%lld"), (long long)IFileManager::Get().FileSize(*JournalPath)));
	}

	/** Why the journal cannot be read whole (empty when it can): it ends before the bytes written whole, or in the middle of a record there. */
	FString DescribeCutJournal(const FString& JournalPath, const FString& Text)
	{
		FString Written;
		if (!FFileHelper::LoadFileToString(Written, *WrittenBytesFileOf(JournalPath)))
		{
			// Journals of earlier versions have no count.
			return FString();
		}
		const int64 Whole = FCString::Atoi64(*Written.TrimStartAndEnd());
		const int32 LastEnd = Text.Find(TEXT("\n"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
		const int64 WholeRead = LastEnd == INDEX_NONE ? 0 : FTCHARToUTF8(*Text.Left(LastEnd + 1)).Length();
		if (WholeRead >= Whole)
		{
			return FString();
		}
		return FString::Printf(TEXT("%s holds %lld bytes of whole records, not the %lld that were written"), *JournalPath, (long long)WholeRead, (long long)Whole);
	}

	FString NewBaselineFileName(const FString& Folder, const FString& SessionId)
	{
		return NewReviewFileName(Folder, SessionId, BaselineFilePrefix);
	}

	/** Only a plain name of the form the module gives its files of that kind is read: never a path elsewhere. */
	bool IsReviewFileName(const FString& Name, const TCHAR* Prefix)
	{
		if (!Name.StartsWith(Prefix, ESearchCase::CaseSensitive) || !Name.EndsWith(BaselineFileSuffix, ESearchCase::CaseSensitive))
		{
			return false;
		}
		for (const TCHAR Char : Name)
		{
			if (!FChar::IsAlnum(Char) && Char != TEXT('-') && Char != TEXT('_') && Char != TEXT('.'))
			{
				return false;
			}
		}
		return !Name.Contains(TEXT(".."));
	}

	bool IsBaselineFileName(const FString& Name)
	{
		return IsReviewFileName(Name, BaselineFilePrefix);
	}

	/** A record of graphs and members the runs (bOwn) or another source touched, or of packages a run changed; empty when it holds nothing. */
	FString MakeTouchLine(const TArray<FString>& Keys, bool bOwn, const TMap<FString, FString>& Packages)
	{
		if (Keys.IsEmpty() && Packages.IsEmpty())
		{
			return FString();
		}
		TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
		// No graph's record: the session's own.
		Record->SetStringField(TEXT("part"), FString());
		if (!Keys.IsEmpty())
		{
			Record->SetArrayField(bOwn ? TEXT("touched_by_run") : TEXT("touched_outside"), FSorvanixModule::ToJsonStrings(Keys));
		}
		if (!Packages.IsEmpty())
		{
			Record->SetObjectField(TEXT("touched_packages"), StringMapToJson(Packages));
		}
		return CondensedLine(Record);
	}

	/** The journal of an open run as its records stand: each armed graph, its node list and recorded nodes, their links. */
	FString MakeJournalText(FDiffSession& Session)
	{
		FString Text = MakeTouchLine(Session.TouchedByRun.Array(), true, Session.bRunOpen ? Session.TouchedPackages : TMap<FString, FString>())
			+ MakeTouchLine(Session.TouchedOutside.Array(), false, TMap<FString, FString>());
		for (const FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			if (!Part->bHasBaseline)
			{
				continue;
			}
			// The digests of the Blueprint's other graphs and members are its lead part's: they say which part leads.
			Text += MakeJournalLine(*Part, Part->bGraphRecorded, nullptr, Part->BaselineLinks, Part->bLeadsBlueprint);
			for (const FNodeSnapshot& Node : Part->Baseline)
			{
				Text += MakeJournalLine(*Part, false, &Node, {});
			}
			Text += MakeRunNodesLine(*Part, Part->RunAddedGuids, Part->RunDeletedGuids, true);
			Text += MakeOutsideLines(*Part);
			if (Part->bMembersCallOpen)
			{
				Text += MakeMemberCallLine(*Part);
			}
		}
		return Text;
	}

	/** The part of that graph of that Blueprint; journals of earlier versions name the Blueprint alone (Graph empty), whose first part it is. */
	FAdditionalBlueprintDiff* FindPartOf(FDiffSession& Session, const FString& Blueprint, const FString& Graph)
	{
		for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			if (Part->Blueprint.Equals(Blueprint, ESearchCase::IgnoreCase) && (Graph.IsEmpty() || Part->Graph.Equals(Graph, ESearchCase::IgnoreCase)))
			{
				return Part;
			}
		}
		return nullptr;
	}

	/** The runs' nodes and values, or another source's edit, that a journal record holds. */
	void ReadRunAndOutsideRecord(const FJsonObject& Record, FAdditionalBlueprintDiff& Part)
	{
		Part.RunAddedGuids.Append(GuidsOf(Record, TEXT("run_added")));
		Part.RunDeletedGuids.Append(GuidsOf(Record, TEXT("run_deleted")));
		if (Record.HasField(TEXT("run_values")))
		{
			Part.RunValues = PinChangesOf(Record, TEXT("run_values"));
			Part.RunProperties = PropertyChangesOf(Record, TEXT("run_properties"));
		}
		bool bOutside = false;
		if (!Record.TryGetBoolField(TEXT("outside"), bOutside) || !bOutside)
		{
			return;
		}
		Part.bChangedOutside = true;
		const TSharedPtr<FJsonObject>* Node = nullptr;
		if (Record.TryGetObjectField(TEXT("outside_node"), Node))
		{
			FRunStateOfNode State;
			State.Node = NodeFromJson(**Node);
			State.Links = LinksOf(Record, TEXT("outside_links"));
			Part.EditedOutside.Add(State.Node.NodeGuid, MoveTemp(State));
		}
	}

	/** What a record of the session's own holds: graphs and members touched, packages a run changed. */
	void ReadTouchRecord(const FJsonObject& Record, FDiffSession& Session)
	{
		Session.TouchedByRun.Append(StringsOf(Record, TEXT("touched_by_run")));
		Session.TouchedOutside.Append(StringsOf(Record, TEXT("touched_outside")));
		for (const TPair<FString, FString>& Package : StringMapOf(Record, TEXT("touched_packages")))
		{
			if (Session.bRunOpen && !Session.TouchedPackages.Contains(Package.Key))
			{
				Session.TouchedPackages.Add(Package.Key, Package.Value);
			}
		}
	}

	/**
	 * Reads a run's journal into its graphs: each whole line is a record; a last line without its end
	 * is a record whose write the editor did not finish, so the change it preceded never landed. False
	 * (and which line) when a whole line is not a record the module writes.
	 */
	bool ReadJournal(const FString& Text, FDiffSession& Session, FString& OutProblem)
	{
		int32 Line = 0;
		for (int32 Start = 0; Start < Text.Len();)
		{
			const int32 End = Text.Find(TEXT("\n"), ESearchCase::CaseSensitive, ESearchDir::FromStart, Start);
			if (End == INDEX_NONE)
			{
				break;
			}
			++Line;
			TSharedPtr<FJsonObject> Record;
			FString PartName;
			if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text.Mid(Start, End - Start)), Record) || !Record.IsValid()
				|| !Record->TryGetStringField(TEXT("part"), PartName))
			{
				OutProblem = FString::Printf(TEXT("line %d is not a baseline record"), Line);
				return false;
			}
			Start = End + 1;
			if (PartName.IsEmpty())
			{
				ReadTouchRecord(*Record, Session);
				continue;
			}
			FAdditionalBlueprintDiff* Part = FindPartOf(Session, PartName, StringOf(*Record, TEXT("graph")));
			if (Part == nullptr)
			{
				continue;
			}
			Part->bHasBaseline = true;
			if (Record->HasField(TEXT("member_digests")))
			{
				Part->OtherGraphDigests = StringMapOf(*Record, TEXT("other_graph_digests"));
				Part->MemberDigests = StringMapOf(*Record, TEXT("member_digests"));
				Part->bLeadsBlueprint = true;
				// Journals of earlier versions hold the members' whole texts, or none (their members are named, not restored).
				Part->bMembersRecorded = Record->HasField(TEXT("member_texts"));
				Part->MemberTexts = StringMapOf(*Record, TEXT("member_texts"));
			}
			if (Record->HasField(TEXT("members_before_call")))
			{
				Part->bMembersCallOpen = true;
				Part->MembersBeforeCall = StringMapOf(*Record, TEXT("members_before_call"));
			}
			if (Record->HasField(TEXT("members_call_end")))
			{
				Part->bMembersCallOpen = false;
				Part->MembersBeforeCall.Empty();
			}
			if (Record->HasField(TEXT("graph_nodes")))
			{
				Part->bGraphRecorded = true;
				Part->GraphNodeGuids = GuidsOf(*Record, TEXT("graph_nodes"));
			}
			const TSharedPtr<FJsonObject>* Node = nullptr;
			if (Record->TryGetObjectField(TEXT("node"), Node))
			{
				Part->Baseline.Add(NodeFromJson(**Node));
			}
			Part->BaselineLinks.Append(LinksOf(*Record, TEXT("links")));
			ReadRunAndOutsideRecord(*Record, *Part);
		}
		for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			WatchGraphAgain(*Part);
		}
		return true;
	}

	bool ReadJournalFile(const FString& Folder, FDiffSession& Session, FString& OutProblem, bool& bOutFileAtFault)
	{
		if (!IsBaselineFileName(Session.BaselineFile))
		{
			OutProblem = FString::Printf(TEXT("the state names %s, which is not a baseline file the module writes"), *Session.BaselineFile);
			return false;
		}
		const FString Path = Folder / Session.BaselineFile;
		FString Text;
		FSafeFileStatus Status;
		if (!SorvanixProjectFile::LoadOwnText(Path, FSorvanixModule::MaxDiffBaselineBytes, Text, &Status))
		{
			OutProblem = FString::Printf(TEXT("%s: %s"), *Path, *Status.Describe());
			return false;
		}
		FString Problem;
		const FString Cut = DescribeCutJournal(Path, Text);
		if (!Cut.IsEmpty() || !ReadJournal(Text, Session, Problem))
		{
			OutProblem = Cut.IsEmpty() ? FString::Printf(TEXT("%s: %s"), *Path, *Problem) : Cut;
			bOutFileAtFault = true;
			return false;
		}
		return true;
	}

	/**
	 * Reads the baselines an open run's file holds into its graphs; false (and why) when it cannot be
	 * used, bOutFileAtFault when the file the state rightly names is there but is not what was written.
	 */
	bool ReadBaselineFile(const FString& Folder, FDiffSession& Session, FString& OutProblem, bool& bOutFileAtFault)
	{
		bOutFileAtFault = false;
		if (Session.bBaselineJournal)
		{
			return ReadJournalFile(Folder, Session, OutProblem, bOutFileAtFault);
		}
		if (!IsBaselineFileName(Session.BaselineFile) || Session.BaselineBytes <= 0 || Session.BaselineBytes > FSorvanixModule::MaxDiffBaselineBytes)
		{
			OutProblem = FString::Printf(TEXT("the state names %s of %lld bytes, which is not a baseline file the module writes"), *Session.BaselineFile, (long long)Session.BaselineBytes);
			return false;
		}
		const FString Path = Folder / Session.BaselineFile;
		const int64 Size = IFileManager::Get().FileSize(*Path);
		if (Size >= 0 && Size != Session.BaselineBytes)
		{
			OutProblem = FString::Printf(TEXT("%s holds %lld bytes, not the %lld that were written"), *Path, (long long)Size, (long long)Session.BaselineBytes);
			bOutFileAtFault = true;
			return false;
		}
		FString Text;
		FSafeFileStatus Status;
		if (!SorvanixProjectFile::LoadOwnText(Path, Session.BaselineBytes, Text, &Status))
		{
			OutProblem = FString::Printf(TEXT("%s: %s"), *Path, *Status.Describe());
			return false;
		}
		TSharedPtr<FJsonObject> Root;
		const TSharedPtr<FJsonObject>* Parts = nullptr;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root) || !Root.IsValid() || !Root->TryGetObjectField(TEXT("parts"), Parts))
		{
			OutProblem = FString::Printf(TEXT("%s is not a baseline file"), *Path);
			bOutFileAtFault = true;
			return false;
		}
		// Written when a Blueprint had one reviewed graph: its lead graph's, the Blueprint's first part.
		TSet<FString> Read;
		for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			bool bReadAlready = false;
			Read.Add(Part->Blueprint, &bReadAlready);
			if (!bReadAlready && (*Parts)->TryGetObjectField(Part->Blueprint, Object))
			{
				ReadBaseline(**Object, *Part);
			}
		}
		return true;
	}
}

bool FSorvanixModule::WriteRunBaseline(const FString& SessionId, FDiffSession& Session, FString& OutReason)
{
	const FString Folder = FPaths::GetPath(GetDiffStatePath());
	const FString Name = NewBaselineFileName(Folder, SessionId);
	const FString Path = Folder / Name;
	if (!SorvanixProjectFile::SaveText(Path, MakeJournalText(Session), &OutReason))
	{
		OutReason = FString::Printf(TEXT("%s: %s"), *Path, *OutReason);
		return false;
	}
	NoteWrittenBytes(Path);
	OwnBaselineFiles.Add(Name);
	Session.BaselineFile = Name;
	Session.bBaselineJournal = true;
	return true;
}

void FSorvanixModule::AppendBaselineRecord(FDiffSession& Session, const FAdditionalBlueprintDiff& Part, bool bWithNodeList, const FNodeSnapshot* Node, const TArray<FLinkSnapshot>& Links)
{
	AppendJournalLine(Session, MakeJournalLine(Part, bWithNodeList, Node, Links));
}

void FSorvanixModule::AppendOutsideRecord(FDiffSession& Session, const FAdditionalBlueprintDiff& Part, const UEdGraphNode* Node)
{
	const FRunStateOfNode* State = Node ? Part.EditedOutside.Find(Node->NodeGuid) : nullptr;
	AppendJournalLine(Session, MakeOutsideLine(Part.Blueprint, Part.Graph, State));
}

void FSorvanixModule::AppendRunNodesRecord(FDiffSession& Session, const FAdditionalBlueprintDiff& Part, const TSet<FGuid>& Added, const TSet<FGuid>& Deleted)
{
	AppendJournalLine(Session, MakeRunNodesLine(Part, Added, Deleted, false));
}

void FSorvanixModule::AppendMemberCallRecord(FDiffSession& Session, const FAdditionalBlueprintDiff& Part)
{
	AppendJournalLine(Session, MakeMemberCallLine(Part));
}

void FSorvanixModule::AppendJournalLine(FDiffSession& Session, const FString& Line)
{
	const FString Path = JournalPathOf(Session);
	if (Path.IsEmpty())
	{
		// No journal of this run's records (yet, or any more): written whole, with the new records, and named.
		Session.BaselineFile.Reset();
		SaveDiffStates();
		return;
	}
	if (!AppendToJournal(Path, Line))
	{
		UE_LOG(LogSorvanix, Warning, TEXT("Could not add to the run's baseline journal %s"), *Path);
		ReportWriteOutcome(ReviewStateProblemKey, FString::Printf(TEXT("The review of Sorvan's changes could not be saved to %s. "
			"It stays while the editor runs; a restart would lose it."), *FPaths::ConvertRelativePathToFull(Path)));
	}
}

FString FSorvanixModule::JournalPathOf(const FDiffSession& Session) const
{
	const FString Path = FPaths::GetPath(GetDiffStatePath()) / Session.BaselineFile;
	const bool bThere = !Session.BaselineFile.IsEmpty() && Session.bBaselineJournal && OwnBaselineFiles.Contains(Session.BaselineFile) && FPaths::FileExists(Path);
	return bThere ? Path : FString();
}

bool FSorvanixModule::AppendToJournal(const FString& Path, const FString& Line)
{
	if (!SorvanixProjectFile::AppendText(Path, Line, SafeFile::FWriteOptions()))
	{
		return false;
	}
	NoteWrittenBytes(Path);
	return true;
}

bool FSorvanixModule::AppendOutsideRecordOnDisk(FDiffSession& Session, const FWatchedGraphIndex& Watched, const UEdGraphNode* Node)
{
	const FString Path = JournalPathOf(Session);
	if (Path.IsEmpty())
	{
		return false;
	}
	// The node as the runs left it, as a record in memory keeps it (SorvanixReviewGraph::NoteOutsideChange).
	FRunStateOfNode State;
	if (Node)
	{
		State.Node = SorvanixReviewGraph::RecordNode(*Node);
		SorvanixReviewGraph::CollectLinksOf(*Node, State.Links);
	}
	return AppendToJournal(Path, MakeOutsideLine(Watched.Blueprint, Watched.GraphName, Node ? &State : nullptr));
}

void FSorvanixModule::DeleteBaselineFilesNotNamedBy(const TSet<FString>& Named)
{
	const FString Folder = FPaths::GetPath(GetDiffStatePath());
	for (auto It = OwnBaselineFiles.CreateIterator(); It; ++It)
	{
		if (!Named.Contains(*It))
		{
			IFileManager::Get().Delete(*(Folder / *It));
			IFileManager::Get().Delete(*WrittenBytesFileOf(Folder / *It));
			It.RemoveCurrent();
		}
	}
}

void FSorvanixModule::AppendTouchRecord(FDiffSession& Session, const TArray<FString>& Keys, bool bOwn)
{
	AppendJournalLine(Session, MakeTouchLine(Keys, bOwn, TMap<FString, FString>()));
}

void FSorvanixModule::AppendTouchedPackageRecord(FDiffSession& Session, const FString& PackageName, const FString& Digest)
{
	TMap<FString, FString> Package;
	Package.Add(PackageName, Digest);
	AppendJournalLine(Session, MakeTouchLine({}, true, Package));
}

namespace
{
	/** Records up to this size stay in the state file, while all of them stay under the second bound: the state file stays far under its cap. */
	constexpr int32 MaxInlineRecordChars = 64 * 1024;
	constexpr int32 MaxInlineStateChars = 1024 * 1024;

	FSHAHash DigestOfRecord(const FString& Text)
	{
		FSHAHash Digest;
		FSHA1::HashBuffer(*Text, uint64(Text.Len()) * sizeof(TCHAR), Digest.Hash);
		return Digest;
	}

	bool IsRecordFileName(const FString& Name)
	{
		return IsReviewFileName(Name, RecordFilePrefix);
	}

	const TCHAR* const WaitingDecisionKey = TEXT("waiting_decision");

	/**
	 * A decision that waits for a run is kept beside the record (in the state file, also for a record
	 * in a file of its own), so that pressing it writes no large record again.
	 */
	void SetWaitingDecisionField(FJsonObject& Member, const FDiffSession& Session)
	{
		if (Session.WaitingDecision.IsSet())
		{
			Member.SetStringField(WaitingDecisionKey, *Session.WaitingDecision == ESorvanixReviewDecision::Accept ? TEXT("accept") : TEXT("reject"));
		}
		else
		{
			Member.RemoveField(WaitingDecisionKey);
		}
	}

	TOptional<ESorvanixReviewDecision> WaitingDecisionOf(const FJsonObject& Member)
	{
		const FString Text = StringOf(Member, WaitingDecisionKey);
		if (Text.Equals(TEXT("accept"), ESearchCase::CaseSensitive))
		{
			return ESorvanixReviewDecision::Accept;
		}
		if (Text.Equals(TEXT("reject"), ESearchCase::CaseSensitive))
		{
			return ESorvanixReviewDecision::Reject;
		}
		return {};
	}
}

bool FSorvanixModule::WriteSessionRecord(const FString& SessionId, const FString& Text, FWrittenRecord& OutRecord, FString& OutReason)
{
	const FSHAHash Digest = DigestOfRecord(Text);
	const FString Folder = FPaths::GetPath(GetDiffStatePath());
	const FWrittenRecord* Written = WrittenRecords.Find(SessionId);
	if (Written && Written->Digest == Digest && FPaths::FileExists(Folder / Written->File))
	{
		OutRecord = *Written;
		return true;
	}
	// A fresh file: the one the state file names stays whole until the state file names this one.
	const FString Name = NewReviewFileName(Folder, SessionId, RecordFilePrefix);
	if (!SorvanixProjectFile::SaveText(Folder / Name, Text, &OutReason))
	{
		OutReason = FString::Printf(TEXT("%s: %s"), *(Folder / Name), *OutReason);
		return false;
	}
	OutRecord = {Name, Digest};
	return true;
}

void FSorvanixModule::DeleteRecordFilesNotNamed()
{
	TSet<FString> Named;
	for (const TPair<FString, FWrittenRecord>& Entry : WrittenRecords)
	{
		Named.Add(Entry.Value.File);
	}
	const FString Folder = FPaths::GetPath(GetDiffStatePath());
	TArray<FString> Files;
	IFileManager::Get().FindFiles(Files, *Folder, BaselineFileSuffix);
	for (const FString& File : Files)
	{
		if ((IsRecordFileName(File) && !Named.Contains(File)) || (IsChangesFileName(File) && !ChangeFiles.Contains(File)))
		{
			IFileManager::Get().Delete(*(Folder / File));
		}
	}
}

bool FSorvanixModule::SaveDiffStates()
{
	// An open run's baseline records go to a journal of their own, written whole once per arming and
	// added to record by record. A conversation's record stays in the state file while it is small;
	// a larger one (a review of many nodes), and one that waits on disk, goes to a file of its own,
	// written only when it changed. The state file names them all and is written last: a stop at any
	// point leaves what it names whole. The long change lists of every record are files named by
	// their content, written before what names them.
	WatchedByReviews.bStale = true;
	FString Reason;
	TSet<FString> Named;
	TMap<FString, FWrittenRecord> Records;
	int32 InlineChars = 0;
	const FString Folder = FPaths::GetPath(GetDiffStatePath());
	FChangeListWriter Changes(Folder, ChangeFiles);
	const auto IsWritten = [this, &Folder](const FString& Name) { return OwnBaselineFiles.Contains(Name) && FPaths::FileExists(Folder / Name); };
	TSharedRef<FJsonObject> Sessions = MakeShared<FJsonObject>();
	for (TPair<FString, FDiffSession>& Entry : DiffSessions)
	{
		FDiffSession& Session = Entry.Value;
		if (Session.IsOnDisk())
		{
			// Its files are as it left them: the state names them again.
			NameRecordOnDisk(Entry.Key, Session, *Sessions, Records, Named);
			Changes.Named.Append(Session.OnDisk->ChangeFiles);
			continue;
		}
		if (KeepsBaselineJournal(Session))
		{
			// A record brought back by an undo may name a file since deleted.
			// A file of an earlier version's whole baselines is written afresh as a journal.
			const bool bWritten = (Session.bBaselineJournal && IsWritten(Session.BaselineFile)) || (Reason.IsEmpty() && WriteRunBaseline(Entry.Key, Session, Reason));
			if (bWritten)
			{
				Named.Add(Session.BaselineFile);
			}
		}
		if (!Reason.IsEmpty() || !(Session.bHasPendingDiff || Session.bCanReapply || Session.StepBefore.IsValid() || Session.bRunOpen || !Session.Unreviewable.IsEmpty()))
		{
			continue;
		}
		const TSharedRef<FJsonObject> Object = SessionToJson(Session, Changes);
		if (!Changes.Reason.IsEmpty())
		{
			Reason = Changes.Reason;
			continue;
		}
		FString RecordText;
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&RecordText));
		if (RecordText.Len() <= MaxInlineRecordChars && InlineChars + RecordText.Len() <= MaxInlineStateChars && !IsIdleReview(Entry.Key, Session))
		{
			// A small record stays in the state file itself.
			InlineChars += RecordText.Len();
			SetWaitingDecisionField(*Object, Session);
			Sessions->SetObjectField(Entry.Key, Object);
			continue;
		}
		FWrittenRecord Record;
		if (WriteSessionRecord(Entry.Key, RecordText, Record, Reason))
		{
			TSharedRef<FJsonObject> Reference = MakeShared<FJsonObject>();
			Reference->SetStringField(TEXT("record"), Record.File);
			SetWaitingDecisionField(*Reference, Session);
			Sessions->SetObjectField(Entry.Key, Reference);
			Records.Add(Entry.Key, Record);
		}
	}
	return WriteStateFile(Sessions, Reason, MoveTemp(Records), MoveTemp(Changes.Named), Named);
}

void FSorvanixModule::NameRecordOnDisk(const FString& SessionId, const FDiffSession& Session, FJsonObject& Sessions, TMap<FString, FWrittenRecord>& Records, TSet<FString>& Named) const
{
	if (KeepsBaselineJournal(Session) && !Session.BaselineFile.IsEmpty())
	{
		Named.Add(Session.BaselineFile);
	}
	// Kept on disk only once written to its file (KeepReviewOnDisk), which every save names again.
	const FWrittenRecord& Written = WrittenRecords.FindChecked(SessionId);
	TSharedRef<FJsonObject> Reference = MakeShared<FJsonObject>();
	Reference->SetStringField(TEXT("record"), Written.File);
	Sessions.SetObjectField(SessionId, Reference);
	Records.Add(SessionId, Written);
}

bool FSorvanixModule::WriteStateFile(const TSharedRef<FJsonObject>& Sessions, FString Reason, TMap<FString, FWrittenRecord>&& Records, TSet<FString>&& ChangesNamed, const TSet<FString>& Named)
{
	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	Root->SetObjectField(TEXT("sessions"), Sessions);
	PruneReviewTouches();
	if (ReviewTouches.Num() > 0)
	{
		TSharedRef<FJsonObject> Touched = MakeShared<FJsonObject>();
		for (const TPair<FString, int64>& Touch : ReviewTouches)
		{
			// Ticks exceed what a JSON number keeps exactly.
			Touched->SetStringField(Touch.Key, FString::Printf(TEXT("%lld"), (long long)Touch.Value));
		}
		Root->SetObjectField(TEXT("touched"), Touched);
	}
	FString Text;
	FJsonSerializer::Serialize(Root, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));

	const FString Path = GetDiffStatePath();
	const bool bSame = Reason.IsEmpty() && Text.Equals(WrittenStateText, ESearchCase::CaseSensitive) && FPaths::FileExists(Path);
	if (bSame || (Reason.IsEmpty() && SorvanixProjectFile::SaveText(Path, Text, &Reason)))
	{
		WrittenStateText = MoveTemp(Text);
		WrittenRecords = MoveTemp(Records);
		ChangeFiles = MoveTemp(ChangesNamed);
		DeleteRecordFilesNotNamed();
		DeleteBaselineFilesNotNamedBy(Named);
		ReportWriteOutcome(ReviewStateProblemKey, FString());
		return true;
	}
	UE_LOG(LogSorvanix, Warning, TEXT("Could not write the review state file %s: %s"), *Path, *Reason);
	ReportWriteOutcome(ReviewStateProblemKey, FString::Printf(TEXT("The review of Sorvan's changes could not be saved to %s: %s. "
		"It stays while the editor runs; a restart would lose it."), *FPaths::ConvertRelativePathToFull(Path), *Reason));
	return false;
}

void FSorvanixModule::PruneReviewTouches()
{
	// A touch noted before every open or waiting review began is none of theirs.
	int64 Earliest = MAX_int64;
	for (const TPair<FString, FDiffSession>& Entry : DiffSessions)
	{
		if (KeepsBaselineJournal(Entry.Value))
		{
			Earliest = FMath::Min(Earliest, Entry.Value.ArmedAt);
		}
	}
	for (auto It = ReviewTouches.CreateIterator(); It; ++It)
	{
		if (It.Value() < Earliest)
		{
			It.RemoveCurrent();
		}
	}
}

bool FSorvanixModule::SaveWaitingDecision(const FString& SessionId)
{
	// Only the state file is written again, with the decision beside the record it names.
	const FDiffSession* Session = DiffSessions.Find(SessionId);
	TSharedPtr<FJsonObject> Root;
	const TSharedPtr<FJsonObject>* Sessions = nullptr;
	const TSharedPtr<FJsonObject>* Member = nullptr;
	if (Session == nullptr || !FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(WrittenStateText), Root) || !Root.IsValid()
		|| !Root->TryGetObjectField(TEXT("sessions"), Sessions) || !(*Sessions)->TryGetObjectField(SessionId, Member))
	{
		// The record is not in the state written last (its save failed, say): the whole state is saved.
		return SaveDiffStates();
	}
	SetWaitingDecisionField(**Member, *Session);
	FString Text;
	FJsonSerializer::Serialize(Root.ToSharedRef(), TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));
	if (!SorvanixProjectFile::SaveText(GetDiffStatePath(), Text))
	{
		// A full save says why to every page.
		return SaveDiffStates();
	}
	WrittenStateText = MoveTemp(Text);
	return true;
}

bool FSorvanixModule::ReadSessionRecord(const FString& SessionId, const FString& File, TSharedPtr<FJsonObject>& OutRecord, FString& OutProblem)
{
	if (!IsRecordFileName(File))
	{
		OutProblem = FString::Printf(TEXT("the state names %s, which is not a record file the module writes"), *File);
		return false;
	}
	const FString Path = FPaths::GetPath(GetDiffStatePath()) / File;
	FString Text;
	FSafeFileStatus Status;
	if (!SorvanixProjectFile::LoadOwnText(Path, MaxDiffRecordBytes, Text, &Status))
	{
		OutProblem = FString::Printf(TEXT("%s: %s"), *Path, *Status.Describe());
		return false;
	}
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), OutRecord) || !OutRecord.IsValid())
	{
		OutProblem = FString::Printf(TEXT("%s is not a review record"), *Path);
		return false;
	}
	if (const FString Why = SorvanixReviewStateShape::WhyNotARecord(*OutRecord); !Why.IsEmpty())
	{
		OutProblem = FString::Printf(TEXT("%s is not a review record the module writes: %s"), *Path, *Why);
		return false;
	}
	// Kept as read until a save finds the record changed.
	WrittenRecords.Add(SessionId, {File, DigestOfRecord(Text)});
	return true;
}

namespace
{
	/** Moves a review file that is not loaded aside (Why says so in its name), so that the next save does not replace it; where it went, or empty. */
	FString KeepAside(const FString& Path, const TCHAR* Why)
	{
		const FString Aside = Path + TEXT(".") + Why + TEXT("-") + FDateTime::UtcNow().ToString(TEXT("%Y%m%d-%H%M%S"));
		return IFileManager::Get().Move(*Aside, *Path, false) ? Aside : FString();
	}
}

namespace
{
	/** A run record that is not what was written goes aside for a look (its count of bytes with it); where it went, empty when it could not. */
	FString KeepJournalAside(const FString& Path)
	{
		const FString Aside = KeepAside(Path, TEXT("unusable"));
		if (!Aside.IsEmpty())
		{
			IFileManager::Get().Delete(*WrittenBytesFileOf(Path));
		}
		return Aside;
	}
}

void FSorvanixModule::LoadRunBaseline(const FString& SessionId, FDiffSession& Session)
{
	const FString Folder = FPaths::GetPath(GetDiffStatePath());
	FString Problem;
	bool bFileAtFault = false;
	if (ReadBaselineFile(Folder, Session, Problem, bFileAtFault))
	{
		// Deleted once the run is reviewed.
		OwnBaselineFiles.Add(Session.BaselineFile);
		return;
	}
	// Without its baseline the run cannot be compared: it is reviewed no further. A file that is not
	// what was written is kept aside for a look; no file the module could not read is removed.
	const FString Aside = bFileAtFault ? KeepJournalAside(Folder / Session.BaselineFile) : FString();
	UE_LOG(LogSorvanix, Warning, TEXT("The run of session %s left no usable baseline, so its changes cannot be reviewed: %s.%s"), *SessionId, *Problem,
		Aside.IsEmpty() ? TEXT("") : *FString::Printf(TEXT(" It is kept as %s."), *Aside));
	// The conversation's pages say so: the run's changes stay as it left them, with nothing to decide.
	Session.Unreviewable = Aside.IsEmpty() ? Problem : FString::Printf(TEXT("%s; it is kept as %s"), *Problem, *FPaths::ConvertRelativePathToFull(Aside));
	for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
	{
		SorvanixReviewGraph::ReleaseBaseline(*Part);
	}
}

bool FSorvanixModule::LoadPendingBaseline(const FString& SessionId, FDiffSession& Session)
{
	const FString Folder = FPaths::GetPath(GetDiffStatePath());
	FString Problem;
	bool bFileAtFault = false;
	if (ReadBaselineFile(Folder, Session, Problem, bFileAtFault))
	{
		OwnBaselineFiles.Add(Session.BaselineFile);
		return false;
	}
	// The review itself is in the state file and can still be decided; only a later run cannot join it.
	// A file that is not what was written is kept aside for a look, and the pages say so.
	const FString Aside = bFileAtFault ? KeepJournalAside(Folder / Session.BaselineFile) : FString();
	UE_LOG(LogSorvanix, Warning, TEXT("The baseline of the pending review of session %s could not be read (%s); a later run starts a review of its own.%s"), *SessionId, *Problem,
		Aside.IsEmpty() ? TEXT("") : *FString::Printf(TEXT(" It is kept as %s."), *Aside));
	Session.RecordProblem = Aside.IsEmpty() ? Problem : FString::Printf(TEXT("%s; it is kept as %s"), *Problem, *FPaths::ConvertRelativePathToFull(Aside));
	for (FAdditionalBlueprintDiff* Part : PartsOf(Session))
	{
		SorvanixReviewGraph::ReleaseBaseline(*Part);
	}
	Session.BaselineFile.Reset();
	return true;
}

void FSorvanixModule::ReportUnloadedReviewState(const FString& Path, const TCHAR* AsideWhy, const FString& Problem)
{
	// The reviews it held are lost to this editor; the next save would write over them unless the file goes aside.
	const FString Aside = AsideWhy ? KeepAside(Path, AsideWhy) : FString();
	const FString Where = !Aside.IsEmpty() ? FString::Printf(TEXT("It is kept as %s."), *FPaths::ConvertRelativePathToFull(Aside))
		: AsideWhy ? FString(TEXT("It could not be moved aside and may be replaced by the next review."))
		: FString(TEXT("It is left where it is and is replaced by the next review."));
	UE_LOG(LogSorvanix, Warning, TEXT("The review state file %s was not loaded: %s. %s"), *Path, *Problem, *Where);
	ReportWriteOutcome(ReviewStateLoadProblemKey, FString::Printf(TEXT("The changes of Sorvan's earlier runs that awaited review could not be read from %s (%s), "
		"so they cannot be accepted, rejected or reapplied. %s"), *FPaths::ConvertRelativePathToFull(Path), *Problem, *Where));
}

bool FSorvanixModule::ReadReviewRecords(TArray<TPair<FString, FDiffSession>>& OutLoaded)
{
	FString Text;
	FSafeFileStatus Status;
	const FString Path = GetDiffStatePath();
	if (!SorvanixProjectFile::LoadOwnText(Path, MaxDiffStateBytes, Text, &Status))
	{
		if (Status.Error != ESafeFileError::Missing)
		{
			// A file that is too large is moved aside; one that is not a regular file of the project's is left where it is.
			ReportUnloadedReviewState(Path, Status.Error == ESafeFileError::TooLarge ? TEXT("too-large") : nullptr, Status.Describe());
		}
		return false;
	}
	TSharedPtr<FJsonObject> Root;
	const TSharedPtr<FJsonObject>* Sessions = nullptr;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Root) || !Root.IsValid() || !Root->TryGetObjectField(TEXT("sessions"), Sessions))
	{
		// A file cut short (a full disk, a copy stopped half way) or written by something else.
		ReportUnloadedReviewState(Path, TEXT("unreadable"), TEXT("it is not a review state (a JSON object with \"sessions\")"));
		return false;
	}
	const FString Folder = FPaths::GetPath(Path);
	FReviewChangeListReader Changes(Folder);
	TMap<FString, FString> Unusable;
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Sessions)->Values)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		const FString Shape = Member.Value.IsValid() ? SorvanixReviewStateShape::WhyNotAStateEntry(*Member.Value) : FString(TEXT("is missing"));
		if (!Shape.IsEmpty() || !Member.Value->TryGetObject(Object))
		{
			// Read, it would lose what it holds: it is kept, with the files it names, for a look.
			Unusable.Add(Member.Key, Shape);
			continue;
		}
		// State files of earlier versions hold each record in place; so does this one a short record.
		FString RecordFile;
		(*Object)->TryGetStringField(TEXT("record"), RecordFile);
		FDiffSession Session;
		if (ReadRecordOf(Member.Key, **Object, RecordFile, Changes, Session))
		{
			Session.WaitingDecision = WaitingDecisionOf(**Object);
			OutLoaded.Add({Member.Key, MoveTemp(Session)});
		}
	}
	if (Unusable.Num() > 0)
	{
		KeepUnusableEntriesAside(Text, **Sessions, Unusable, Changes.Named);
	}
	WrittenStateText = Text;
	ChangeFiles = MoveTemp(Changes.Named);
	ReadReviewTouches(*Root);
	DeleteRecordFilesNotNamed();
	return true;
}

void FSorvanixModule::ReadReviewTouches(const FJsonObject& Root)
{
	ReviewTouches.Reset();
	for (const TPair<FString, FString>& Touch : StringMapOf(Root, TEXT("touched")))
	{
		const int64 Time = FCString::Atoi64(*Touch.Value);
		ReviewTouches.Add(Touch.Key, Time);
		LatestReviewTouch = FMath::Max(LatestReviewTouch, Time);
	}
}

bool FSorvanixModule::ReadRecordOf(const FString& SessionId, const FJsonObject& Member, const FString& RecordFile, FReviewChangeListReader& Changes, FDiffSession& OutSession)
{
	const FString Folder = FPaths::GetPath(GetDiffStatePath());
	TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>(Member);
	FString Problem;
	if (!RecordFile.IsEmpty() && !ReadSessionRecord(SessionId, RecordFile, Record, Problem))
	{
		// The other conversations' reviews are loaded; this one is named, and its file kept aside for a look.
		const FString RecordPath = Folder / RecordFile;
		ReportUnloadedReviewState(RecordPath, IsRecordFileName(RecordFile) && FPaths::FileExists(RecordPath) ? TEXT("unusable") : nullptr,
			FString::Printf(TEXT("the review of conversation %s: %s"), *SessionId, *Problem));
		return false;
	}
	Changes.ResetProblem();
	OutSession = SessionFromJson(*Record, Changes);
	if (!Changes.Problem.IsEmpty())
	{
		// Without its change lists the review cannot be decided: it is named like a record that cannot be read.
		WrittenRecords.Remove(SessionId);
		const FString ChangesPath = Folder / Changes.ProblemFile;
		ReportUnloadedReviewState(ChangesPath, Changes.bFileAtFault ? TEXT("unusable") : nullptr,
			FString::Printf(TEXT("the review of conversation %s: %s"), *SessionId, *Changes.Problem));
		return false;
	}
	return true;
}

void FSorvanixModule::KeepReviewOnDisk(const FString& SessionId, FDiffSession& Session)
{
	// Only a record the state names in a file of its own, with its journal written whole, is let go.
	const bool bJournalWritten = !KeepsBaselineJournal(Session) || !JournalPathOf(Session).IsEmpty();
	if (!WrittenRecords.Contains(SessionId) || !bJournalWritten)
	{
		return;
	}
	const TSharedRef<FReviewIndex> Index = MakeShared<FReviewIndex>();
	for (const FAdditionalBlueprintDiff* Part : PartsOf(Session))
	{
		Index->bHoldsSomethingToReapply |= SorvanixReviewGraph::HoldsSomethingToReapply(*Part);
		const FString ChangesFile = ChangesFileNameOf(*Part);
		if (!ChangesFile.IsEmpty())
		{
			Index->ChangeFiles.AddUnique(ChangesFile);
		}
		// Every graph of the record, by name; one it watches also by the graph itself.
		FWatchedGraphIndex& Watched = Index->Graphs.AddDefaulted_GetRef();
		Watched.Graph = Part->bHasBaseline ? Part->WatchedGraph : nullptr;
		Watched.Blueprint = Part->Blueprint;
		Watched.GraphName = Part->Graph;
		Watched.bChangedOutside = Part->bChangedOutside;
		for (const FNodeSnapshot& Recorded : Part->Baseline)
		{
			if (!Part->EditedOutside.Contains(Recorded.NodeGuid))
			{
				Watched.RecordedNotEdited.Add(Recorded.NodeGuid);
			}
		}
	}
	Index->Coverage = DescribeReviewCoverage(Session);
	// What says the record's state, Blueprint, time and journal stays; the rest is read back from its files.
	FDiffSession Kept;
	Kept.Blueprint = Session.Blueprint;
	Kept.Graph = Session.Graph;
	Kept.bHasBaseline = Session.bHasBaseline;
	Kept.bHasPendingDiff = Session.bHasPendingDiff;
	Kept.bCanReapply = Session.bCanReapply;
	Kept.ArmedAt = Session.ArmedAt;
	Kept.BaselineFile = Session.BaselineFile;
	Kept.bBaselineJournal = Session.bBaselineJournal;
	Kept.Unreviewable = Session.Unreviewable;
	Kept.RecordProblem = Session.RecordProblem;
	Kept.OnDisk = Index;
	Session = MoveTemp(Kept);
	WatchedByReviews.bStale = true;
}

FDiffSession* FSorvanixModule::FindReview(const FString& SessionId)
{
	FDiffSession* Session = DiffSessions.Find(SessionId);
	if (Session == nullptr || !Session->IsOnDisk())
	{
		return Session;
	}
	WatchedByReviews.bStale = true;
	// Kept on disk only once written to its file (KeepReviewOnDisk), which every save names again.
	const FString RecordFile = WrittenRecords.FindChecked(SessionId).File;
	FReviewChangeListReader Changes(FPaths::GetPath(GetDiffStatePath()));
	FDiffSession Read;
	// Read back in place (whoever walks the records keeps walking them); what cannot be read is named, and nothing is left to decide.
	if (!ReadRecordOf(SessionId, FJsonObject(), RecordFile, Changes, Read))
	{
		*Session = FDiffSession();
		return Session;
	}
	if ((Read.bRunOpen || Read.bHasPendingDiff) && !Read.BaselineFile.IsEmpty())
	{
		// A journal that cannot be read leaves the review to decide without its baselines, as at a start.
		LoadPendingBaseline(SessionId, Read);
	}
	*Session = MoveTemp(Read);
	return Session;
}

namespace
{
	/** The names of the module's review files that a text holds (a record, its changes, a run's journal). */
	TArray<FString> ReviewFilesNamedIn(const FString& Text)
	{
		TArray<FString> Names;
		for (const TCHAR* Prefix : {RecordFilePrefix, ChangesFilePrefix, BaselineFilePrefix})
		{
			for (int32 At = Text.Find(Prefix, ESearchCase::CaseSensitive); At != INDEX_NONE; At = Text.Find(Prefix, ESearchCase::CaseSensitive, ESearchDir::FromStart, At + 1))
			{
				int32 End = At;
				while (End < Text.Len() && (FChar::IsAlnum(Text[End]) || Text[End] == TEXT('-') || Text[End] == TEXT('_') || Text[End] == TEXT('.')))
				{
					++End;
				}
				const FString Name = Text.Mid(At, End - At);
				if (IsRecordFileName(Name) || IsChangesFileName(Name) || IsBaselineFileName(Name))
				{
					Names.AddUnique(Name);
				}
			}
		}
		return Names;
	}
}

void FSorvanixModule::KeepUnusableEntriesAside(const FString& StateText, const FJsonObject& Sessions, const TMap<FString, FString>& Unusable, const TSet<FString>& Read)
{
	// The state file as it is, for the entries no save would keep; and the files they name, which the
	// next save would take for nobody's. A file a loaded review reads stays where it is.
	const FString StatePath = GetDiffStatePath();
	const FString Folder = FPaths::GetPath(StatePath);
	FString Copy = StatePath + TEXT(".unusable-") + FDateTime::UtcNow().ToString(TEXT("%Y%m%d-%H%M%S"));
	FString Reason;
	if (!SorvanixProjectFile::SaveText(Copy, StateText, &Reason))
	{
		Copy.Reset();
	}
	TArray<FString> Kept;
	TArray<FString> Problems;
	for (const TPair<FString, FString>& Entry : Unusable)
	{
		Problems.Add(FString::Printf(TEXT("the review of conversation %s %s"), *Entry.Key, *Entry.Value));
		const TSharedPtr<FJsonValue>* Value = Sessions.Values.Find(Entry.Key);
		FString EntryText;
		if (Value && Value->IsValid())
		{
			FJsonSerializer::Serialize(*Value, FString(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&EntryText));
		}
		for (const FString& Name : ReviewFilesNamedIn(EntryText))
		{
			const FString Aside = Read.Contains(Name) || !FPaths::FileExists(Folder / Name) ? FString() : KeepAside(Folder / Name, TEXT("unusable"));
			if (!Aside.IsEmpty())
			{
				Kept.Add(FPaths::ConvertRelativePathToFull(Aside));
			}
		}
	}
	const FString Where = Copy.IsEmpty() ? FString::Printf(TEXT("It could not be kept aside (%s) and may be replaced by the next review."), *Reason)
		: FString::Printf(TEXT("It is kept as %s%s."), *FPaths::ConvertRelativePathToFull(Copy), Kept.IsEmpty() ? TEXT("") : *(TEXT(", with ") + FString::Join(Kept, TEXT(", "))));
	const FString Problem = FString::Join(Problems, TEXT("; "));
	UE_LOG(LogSorvanix, Warning, TEXT("The review state file %s holds what the module does not write: %s. %s"), *StatePath, *Problem, *Where);
	ReportWriteOutcome(ReviewStateLoadProblemKey, FString::Printf(TEXT("The changes of Sorvan's earlier runs that awaited review could not all be read from %s (%s), "
		"so those cannot be accepted, rejected or reapplied; the others can. %s"), *FPaths::ConvertRelativePathToFull(StatePath), *Problem, *Where));
}


TSet<FString> FSorvanixModule::CompleteInterruptedDecisions(TArray<TPair<FString, FDiffSession>>& Loaded)
{
	// Made where it is not yet, before any record is settled: a record that took over a reject's step then agrees too.
	TSet<FString> Unsaved;
	for (TPair<FString, FDiffSession>& Entry : Loaded)
	{
		if (!Entry.Value.StepDecision.IsEmpty() && Entry.Value.StepBefore.IsValid() && !CompleteInterruptedDecision(Entry.Key, Entry.Value))
		{
			Unsaved.Add(Entry.Key);
		}
	}
	return Unsaved;
}

void FSorvanixModule::SettleLoadedRecords(TArray<TPair<FString, FDiffSession>>& Loaded, const TSet<FString>& Unsaved)
{
	bool bSettled = false;
	TArray<FString> Interrupted;
	TArray<FString> Unread;
	for (TPair<FString, FDiffSession>& Entry : Loaded)
	{
		FDiffSession& Session = Entry.Value;
		if (Session.bRunOpen && !Session.BaselineFile.IsEmpty())
		{
			LoadRunBaseline(Entry.Key, Session);
		}
		else if (Session.bHasPendingDiff && !Session.BaselineFile.IsEmpty() && LoadPendingBaseline(Entry.Key, Session))
		{
			Unread.Add(Entry.Key);
		}
		// A decision made again but not saved keeps its step, for the next start.
		bSettled |= !Unsaved.Contains(Entry.Key) && SettleInterruptedStep(Session);
		RestoreAgainstGraphs(Session);
		if (Session.bRunOpen)
		{
			Interrupted.Add(Entry.Key);
		}
		DiffSessions.Add(Entry.Key, MoveTemp(Session));
	}
	UE_LOG(LogSorvanix, Log, TEXT("Loaded diff states for %d sessions"), DiffSessions.Num());
	// A run the editor did not see to its end (a crash, a kill, a shut-down during the run): its
	// changes are compared with the baseline it left, and pending review like any run's.
	for (const FString& Id : Interrupted)
	{
		UE_LOG(LogSorvanix, Log, TEXT("The run of session %s did not end before the editor stopped; reviewing its changes now"), *Id);
		ComputeDiffOf(Id);
		bSettled = true;
		if (!DiffSessions.FindChecked(Id).Unreviewable.IsEmpty())
		{
			SendReviewJS(Id, MakeDiffStateScriptOf(Id));
		}
	}
	MakeDecisionsLeftWaiting();
	// A pending review whose run record could not be read is named on its pages, the state keeping why.
	for (const FString& Id : Unread)
	{
		SendReviewJS(Id, MakeDiffStateScriptOf(Id));
	}
	if (bSettled || Unread.Num() > 0)
	{
		SaveDiffStates();
	}
}

void FSorvanixModule::LoadDiffStates()
{
	TArray<TPair<FString, FDiffSession>> Loaded;
	if (!ReadReviewRecords(Loaded))
	{
		return;
	}
	// A decision the editor stopped in (between its saves, or before them) is made first.
	const TSet<FString> Unsaved = CompleteInterruptedDecisions(Loaded);
	SettleLoadedRecords(Loaded, Unsaved);
	bool bWatched = false;
	for (const TPair<FString, FDiffSession>& Entry : DiffSessions)
	{
		LatestArmedAt = FMath::Max(LatestArmedAt, Entry.Value.ArmedAt);
		bWatched |= KeepsBaselineJournal(Entry.Value);
	}
	if (bWatched)
	{
		// A review that waits for a decision watches its graphs from the start: what the user changes there is the user's.
		WatchRunChanges();
	}
	ReleaseIdleReviews();
}
