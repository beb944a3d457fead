#pragma once

#include "CoreMinimal.h"
#include "SorvanTestHandlers.h"

class UClass;
class UObject;

/**
 * The asset tools' test world: an editor with "/Game/" on a scratch project whose content is a
 * fixture of about thirty package files (Blueprints with parent classes, textures, meshes, a
 * skeleton with its animations, a level, a reference cycle and a chain of twelve packages), and
 * "/Engine/" on a scratch engine folder holding one mesh. Built once per process.
 */
namespace AssetTest
{
	void EnsureWorld();
	/** The scratch project folder (holds Content/, Saved/, Source/). */
	const FString& ProjectDir();
	FSorvanixModule& Module();
	SorvanTestHandlers::FReply Call(FSorvanixModule::FToolHandler Handler, const FString& BodyJson);
	/** Package file text of one asset of ClassPath; Tags and References become a tag block (each reference a package it depends on). */
	void WritePackageFile(const FString& PackageName, const FString& ClassPath, const TMap<FString, FString>& Tags = {}, const TArray<FString>& References = {});
	/** A registered class by path ("/Script/Engine.Actor"). */
	UClass* FindClass(const TCHAR* Path);
	/** The file a package name maps to (".uasset"). */
	FString PackageFile(const FString& PackageName);
	/** The strings of "Key" of every object in the array member ArrayKey of Data. */
	TArray<FString> FieldOfEach(const TSharedPtr<FJsonObject>& Data, const TCHAR* ArrayKey, const TCHAR* Key);
}
