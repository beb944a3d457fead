#pragma once

#include "CoreMinimal.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestHandlers.h"
#include "SorvanTestStrings.h"

namespace RoundTrip
{
	using SorvanTestHandlers::FReply;

	/** Object world and editor once per process; "/Game/" is a scratch copy of the sample content. */
	void EnsureWorld();

	/** Calls a tool as a route does: the request checks every route makes, then the handler. */
	FReply Call(FSorvanixModule::FToolHandler Handler, const FString& BodyJson);

	/** A saved copy of a sample asset ("/Game/Blueprints/BP_DemoActor") under "/Game/RoundTrip/"; its package name. */
	FString CopySample(const TCHAR* SamplePackage);
	/** A saved new Widget Blueprint with a canvas root "Root"; its package name. */
	FString NewWidgetBlueprint();
	/** The name of the root widget of the Widget Blueprint. */
	FString RootWidgetName(const FString& PackageName);
	/** A saved new montage of the sample skeleton; its package name. */
	FString NewMontage();
	/** A saved new material with one scalar parameter expression; its package name (OutNode: the expression's name). */
	FString NewMaterial(FString& OutNode);
	/** A saved new anim composite of the sample skeleton; its package name. */
	FString NewComposite();
	/** A saved new 2D blend space of the sample skeleton (axes 0..600 and -180..180, one sample); its package name. */
	FString NewBlendSpace();
	/**
	 * A saved new material with the nodes RoughNode (scalar parameter "Rough", into Roughness),
	 * TintNode (vector parameter "Tint", into MultiplyNode's A), AlbedoNode (texture parameter
	 * "Albedo"), DetailNode (static switch "UseDetail") and MultiplyNode (into Base Color); its package name.
	 */
	FString NewParameterMaterial();
	/** A saved new material instance of a new parameter material; its package name. */
	FString NewMaterialInstance();

	/** The package's file and its text now ("" when there is none). */
	FString PackageFile(const FString& PackageName);
	FString FileText(const FString& PackageName);
	/** The package's file as it lies on disk (a NUL character included). */
	TArray<uint8> FileBytes(const FString& PackageName);
	/** Text as UTF-8 bytes, each "<NUL>" written as a NUL character: how a damaged file holds one. */
	TArray<uint8> Utf8Bytes(const FString& Text);

	/** Saves the package when it has unsaved changes. */
	void SaveIfDirty(const FString& PackageName);

	/** Whether the package is in memory (loaded or made). */
	bool IsLoaded(const FString& PackageName);

	/**
	 * Unloads the package, as a host restart would, and loads it again from its file: the text
	 * the reloaded package saves to (empty with OutError when it does not load). The file is
	 * left as it was.
	 */
	FString ReloadAndResave(const FString& PackageName, FString& OutError);

	/** Whether a reply marks a failure: "success": false at any depth, or no envelope. */
	bool MarksFailure(const FReply& Reply);
}
